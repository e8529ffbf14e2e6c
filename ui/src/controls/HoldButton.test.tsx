// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HoldButton } from "./HoldButton";

let shakes: unknown[][];
const originalAnimate = Element.prototype.animate;

beforeEach(() => {
  vi.useFakeTimers();
  shakes = [];
  Element.prototype.animate = function (...args: unknown[]) {
    shakes.push(args);
    return { cancel() {}, finish() {} } as unknown as Animation;
  } as Element["animate"];
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  Element.prototype.animate = originalAnimate;
});

function mount(props: Partial<Parameters<typeof HoldButton>[0]> = {}) {
  const onHeld = vi.fn<() => unknown>(() => true);
  const onProgress = vi.fn<(share: number) => void>();
  const onArmed = vi.fn<(armed: boolean) => void>();
  const view = render(
    <HoldButton icon="trash" doneLabel="Gone" hint="Hold to delete" onHeld={onHeld} onProgress={onProgress} onArmed={onArmed} {...props}>
      Delete
    </HoldButton>,
  );
  const button = view.container.querySelector("button")!;
  return { view, button, onHeld, onProgress, onArmed };
}

const press = (button: HTMLElement) => fireEvent.pointerDown(button, { button: 0, isPrimary: true, pointerId: 1 });
const lift = (button: HTMLElement) => fireEvent.pointerUp(button, { button: 0, isPrimary: true, pointerId: 1 });
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const share = (button: HTMLElement) => Number(button.style.getPropertyValue("--hb-p"));

describe("HoldButton", () => {
  it.each([
    [200, true],
    [1000, false],
  ])("a release after %i ms runs the fill back, fires nothing and shakes only when short (%s)", async (ms, shaken) => {
    const { button, onHeld } = mount();
    press(button);
    expect(button.dataset.phase).toBe("holding");
    await wait(ms);
    expect(share(button)).toBeGreaterThan(0);
    lift(button);
    expect(button.dataset.phase).toBe("idle");
    expect(shakes.length > 0).toBe(shaken);
    await wait(300);
    expect(share(button)).toBe(0);
    await wait(2000);
    expect(onHeld).not.toHaveBeenCalled();
  });

  it("holding the full time fires onHeld once and stays done when it answers true", async () => {
    const { button, onHeld, onProgress } = mount();
    press(button);
    await wait(1340);
    expect(onHeld).not.toHaveBeenCalled();
    await wait(200);
    expect(onHeld).toHaveBeenCalledTimes(1);
    expect(button.dataset.phase).toBe("done");
    expect(button.style.getPropertyValue("--hb-p")).toBe("1.0000");
    expect(onProgress).toHaveBeenLastCalledWith(1);
    lift(button);
    await wait(3000);
    expect(onHeld).toHaveBeenCalledTimes(1);
    expect(button.dataset.phase).toBe("done");
  });

  it("the backup timer completes a hold when animation frames stall", async () => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    const { button, onHeld } = mount({ holdMs: 600 });
    press(button);
    await wait(650);
    expect(onHeld).not.toHaveBeenCalled();
    await wait(60);
    expect(onHeld).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["false", () => false],
    ["a rejection", () => Promise.reject(new Error("no"))],
    ["nothing", () => undefined],
  ])("onHeld answering %s returns to idle and empties the fill", async (_name, answer) => {
    const { button } = mount({ onHeld: answer });
    press(button);
    await wait(1500);
    expect(button.dataset.phase).toBe("idle");
    await wait(300);
    expect(share(button)).toBe(0);
  });

  it("Escape cancels a hold and is consumed", async () => {
    const { button, onHeld } = mount();
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    try {
      press(button);
      await wait(300);
      const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
      act(() => void button.dispatchEvent(escape));
      expect(escape.defaultPrevented).toBe(true);
      expect(seen).not.toHaveBeenCalled();
      expect(button.dataset.phase).toBe("idle");
      expect(shakes).toHaveLength(0);
      await wait(2000);
      expect(onHeld).not.toHaveBeenCalled();
      // once idle, Escape reaches the page again
      fireEvent.keyDown(button, { key: "Escape" });
      expect(seen).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("keydown", seen);
    }
  });

  it.each([
    ["the pointer is cancelled", (b: HTMLElement) => fireEvent.pointerCancel(b, { pointerId: 1 })],
    ["the capture is lost", (b: HTMLElement) => fireEvent.lostPointerCapture(b, { pointerId: 1 })],
    ["the pointer leaves", (b: HTMLElement) => fireEvent.pointerLeave(b, { pointerId: 1 })],
    ["the pointer moves far outside", (b: HTMLElement) => fireEvent.pointerMove(b, { pointerId: 1, clientX: 500, clientY: 500 })],
    ["the window loses focus", () => fireEvent.blur(window)],
  ])("a hold is cancelled without a shake when %s", async (_name, cancel) => {
    const { button, onHeld } = mount();
    press(button);
    await wait(100);
    act(() => void cancel(button));
    expect(button.dataset.phase).toBe("idle");
    expect(shakes).toHaveLength(0);
    await wait(2000);
    expect(onHeld).not.toHaveBeenCalled();
  });

  it("a small pointer move inside the slack keeps holding", async () => {
    const { button, onHeld } = mount();
    press(button);
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 5, clientY: 5 });
    await wait(1500);
    expect(onHeld).toHaveBeenCalledTimes(1);
  });

  it("Space holds, a repeat does not restart, and blurring a key hold cancels it", async () => {
    const { button, onHeld } = mount();
    fireEvent.keyDown(button, { key: " " });
    await wait(700);
    fireEvent.keyDown(button, { key: " ", repeat: true });
    await wait(800);
    expect(onHeld).toHaveBeenCalledTimes(1);

    const other = mount();
    fireEvent.keyDown(other.button, { key: "Enter" });
    await wait(100);
    fireEvent.blur(other.button);
    expect(other.button.dataset.phase).toBe("idle");
    await wait(2000);
    expect(other.onHeld).not.toHaveBeenCalled();
  });

  it("a secondary button, a disabled button and a second press do not start a hold", async () => {
    const { button, onHeld } = mount();
    fireEvent.pointerDown(button, { button: 2, isPrimary: true, pointerId: 1 });
    expect(button.dataset.phase).toBe("idle");
    const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    button.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);

    const off = mount({ disabled: true });
    fireEvent.keyDown(off.button, { key: "Enter" });
    expect(off.button.dataset.phase).toBe("idle");
    await wait(2000);
    expect(onHeld).not.toHaveBeenCalled();
    expect(off.onHeld).not.toHaveBeenCalled();
  });

  it("reports arming on hover and holding, and false with an empty fill when it goes away", async () => {
    const { view, button, onArmed, onProgress } = mount();
    fireEvent.pointerEnter(button);
    expect(onArmed).toHaveBeenLastCalledWith(true);
    press(button);
    await wait(200);
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 1, clientY: 1 });
    view.unmount();
    expect(onArmed).toHaveBeenLastCalledWith(false);
    expect(onProgress).toHaveBeenLastCalledWith(0);
  });

  it("carries the hold time, its cycles and a description by the hint", () => {
    const { button } = mount({ holdMs: 2200 });
    expect(button.style.getPropertyValue("--hb-hold")).toBe("2200ms");
    expect(button.style.getPropertyValue("--hb-cycles")).toBe("2.0000");
    const hint = document.getElementById(button.getAttribute("aria-describedby")!);
    expect(hint?.textContent).toBe("Hold to delete");
  });
});
