// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { createFramePacer } from "./frame-pacer";
import { fpsProbe, type ProbeEnv } from "./fps-probe";

describe("framePacer", () => {
  it("limits the frame gap by focus and low-spec mode", () => {
    const focus = new EventTarget();
    const root = document.createElement("html");
    const pacer = createFramePacer({ focusTarget: focus, focused: true, root });
    expect([pacer.gap(0), pacer.gap(16)]).toEqual([0, 16]);

    focus.dispatchEvent(new Event("blur"));
    expect(pacer.away).toBe(true);
    expect(pacer.gap(0)).toBeCloseTo(83.33, 2);
    expect(pacer.gap(100)).toBe(100);

    pacer.setLowSpec(true);
    expect(root.hasAttribute("data-lowspec")).toBe(true);
    expect(pacer.gap(0)).toBeCloseTo(83.33, 2);
    focus.dispatchEvent(new Event("focus"));
    expect(pacer.gap(0)).toBe(32);
    expect(pacer.gap(50)).toBe(50);

    pacer.setLowSpec(false);
    expect(root.hasAttribute("data-lowspec")).toBe(false);
    expect(pacer.gap(0)).toBe(0);
  });

  it("starts away when the document has no focus", () => {
    const pacer = createFramePacer({ focusTarget: null, focused: false, root: null });
    expect(pacer.away).toBe(true);
    expect(pacer.gap(0)).toBeCloseTo(1000 / 12, 6);
  });
});

/** A page whose frames come every `frameMs` on the fake clock, with focus, visibility and low-spec to set. */
function fakePage(frameMs: number) {
  const page = { frameMs, away: false, hidden: false, lowSpec: false, frames: 0 };
  const env: ProbeEnv = {
    now: () => Date.now(),
    requestFrame: (draw) =>
      setTimeout(() => {
        page.frames += 1;
        draw();
      }, page.frameMs) as unknown as number,
    cancelFrame: (handle) => clearTimeout(handle),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer as number),
    away: () => page.away,
    hidden: () => page.hidden,
    lowSpec: () => page.lowSpec,
  };
  return { page, env };
}

describe("fpsProbe", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function start(frameMs: number) {
    vi.useFakeTimers({ now: 0 });
    const { page, env } = fakePage(frameMs);
    const reports: number[] = [];
    const stop = fpsProbe((fps) => reports.push(fps), env);
    return { page, reports, stop };
  }

  it("reports a slow page once, after the first 6 s and one 4 s window", () => {
    const { reports } = start(50); // 20 frames a second
    vi.advanceTimersByTime(9_900);
    expect(reports).toEqual([]);
    vi.advanceTimersByTime(200);
    expect(reports).toEqual([20]);
    vi.advanceTimersByTime(60_000);
    expect(reports).toEqual([20]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("never reports a page at 24 frames a second or more, and gives up after 60 s", () => {
    const { reports } = start(1000 / 30);
    vi.advanceTimersByTime(59_000);
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    vi.advanceTimersByTime(1_100);
    expect(reports).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ignores slow frames in the first 6 s", () => {
    const { page, reports } = start(100);
    vi.advanceTimersByTime(5_900);
    page.frameMs = 16;
    vi.advanceTimersByTime(54_500);
    expect(reports).toEqual([]);
  });

  it("drops a window while the page is unfocused or hidden and measures again afterwards", () => {
    const { page, reports } = start(50);
    vi.advanceTimersByTime(7_000);
    page.away = true;
    vi.advanceTimersByTime(10_000);
    page.away = false;
    page.hidden = true;
    vi.advanceTimersByTime(10_000);
    expect(reports).toEqual([]);
    page.hidden = false;
    vi.advanceTimersByTime(3_900);
    expect(reports).toEqual([]);
    vi.advanceTimersByTime(200);
    expect(reports).toEqual([20]);
  });

  it("stops for good once low-spec mode is on", () => {
    const { page, reports } = start(50);
    vi.advanceTimersByTime(3_000);
    page.lowSpec = true;
    vi.advanceTimersByTime(100);
    expect(vi.getTimerCount()).toBe(0);
    page.lowSpec = false;
    vi.advanceTimersByTime(20_000);
    expect(reports).toEqual([]);
  });

  it("stops when asked", () => {
    const { page, reports, stop } = start(50);
    vi.advanceTimersByTime(8_000);
    stop();
    const frames = page.frames;
    vi.advanceTimersByTime(10_000);
    expect(page.frames).toBe(frames);
    expect(reports).toEqual([]);
  });
});
