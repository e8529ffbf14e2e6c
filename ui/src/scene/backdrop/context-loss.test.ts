// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { watchContextLoss } from "./context-loss";

describe("watchContextLoss", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp() {
    const canvas = document.createElement("canvas");
    const calls: string[] = [];
    const remove = watchContextLoss(canvas, {
      lost: () => calls.push("lost"),
      restored: () => calls.push("restored"),
    });
    const lose = () => {
      const event = new Event("webglcontextlost", { cancelable: true });
      canvas.dispatchEvent(event);
      return event;
    };
    const restore = () => canvas.dispatchEvent(new Event("webglcontextrestored"));
    return { canvas, calls, remove, lose, restore };
  }

  it("prevents the default handling and hides the canvas after a second", () => {
    const { canvas, calls, lose, restore } = setUp();
    expect(lose().defaultPrevented).toBe(true);
    expect(calls).toEqual(["lost"]);
    vi.advanceTimersByTime(999);
    expect(canvas.style.visibility).toBe("");
    vi.advanceTimersByTime(1);
    expect(canvas.style.visibility).toBe("hidden");
    restore();
    expect(calls).toEqual(["lost", "restored"]);
    expect(canvas.style.visibility).toBe("");
  });

  it("never hides a canvas restored within the second, nor after removal", () => {
    const first = setUp();
    first.lose();
    vi.advanceTimersByTime(500);
    first.restore();
    vi.advanceTimersByTime(2000);
    expect(first.canvas.style.visibility).toBe("");

    const second = setUp();
    second.lose();
    second.remove();
    vi.advanceTimersByTime(2000);
    second.lose();
    expect(second.canvas.style.visibility).toBe("");
    expect(second.calls).toEqual(["lost"]);
  });
});
