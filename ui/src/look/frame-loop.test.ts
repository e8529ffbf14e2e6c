import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFrameLoop } from "./frame-loop";

let waiting: Map<number, FrameRequestCallback>;
let nextHandle: number;

beforeEach(() => {
  waiting = new Map();
  nextHandle = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    waiting.set(nextHandle, callback);
    return nextHandle++;
  });
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => waiting.delete(handle));
});

afterEach(() => vi.unstubAllGlobals());

/** Runs the frames waiting now at time `now`. */
function frameAt(now: number): void {
  const due = [...waiting.values()];
  waiting.clear();
  for (const callback of due) callback(now);
}

describe("createFrameLoop", () => {
  it("runs its step each frame until the step answers false, and starts again on a change", () => {
    let left = 3;
    const step = vi.fn(() => --left > 0);
    const loop = createFrameLoop(step);
    loop.start();
    loop.start();
    expect(waiting.size).toBe(1);
    for (let i = 1; i <= 4; i += 1) frameAt(i * 20);
    expect(step).toHaveBeenCalledTimes(3);
    expect(waiting.size).toBe(0);
    left = 1;
    loop.start();
    frameAt(200);
    expect(step).toHaveBeenCalledTimes(4);
    // A fresh start counts its first gap as one frame, not the time since the last run.
    expect(step.mock.calls[3]).toEqual([200, 1 / 60]);
  });

  it.each([
    ["goes on", true],
    ["ends", false],
  ])("keeps one frame waiting when a step that %s starts the loop itself", (_name, more) => {
    const loop = createFrameLoop(() => {
      loop.start();
      return more;
    });
    loop.start();
    frameAt(20);
    expect(waiting.size).toBe(1);
    frameAt(40);
    expect(waiting.size).toBe(1);
  });

  it("stop cancels the waiting frame", () => {
    const step = vi.fn(() => true);
    const loop = createFrameLoop(step);
    loop.start();
    loop.stop();
    frameAt(20);
    expect(step).not.toHaveBeenCalled();
  });
});
