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

  it("lets loops of one gap draw in the same frame, never closer than the gap", () => {
    const pacer = createFramePacer({ focusTarget: null, focused: true, root: null });
    // Two loops of 32 ms on a 60 Hz clock, the second started half a beat later.
    const drawn: Record<"a" | "b", number[]> = { a: [], b: [] };
    const last: Record<"a" | "b", number | null> = { a: null, b: null };
    for (let frame = 0; frame < 30; frame += 1) {
      const now = frame * (1000 / 60);
      for (const loop of ["a", "b"] as const) {
        if (loop === "b" && frame < 3) continue;
        if (!pacer.due(32, now, last[loop])) continue;
        drawn[loop].push(now);
        last[loop] = now;
      }
    }
    expect(drawn.b.every((at) => drawn.a.includes(at))).toBe(true);
    const gaps = drawn.a.slice(1).map((at, i) => at - drawn.a[i]!);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(31);
    expect(drawn.a.length).toBeGreaterThanOrEqual(14);
    // A moving loop (no gap of its own) draws every frame.
    expect(pacer.due(0, 1, 0)).toBe(true);
  });

  it("follows the shell's window state: away when unfocused, resting when hidden or minimised", () => {
    const events = new EventTarget();
    const root = document.createElement("html");
    const pacer = createFramePacer({ focusTarget: events, focused: true, root });
    const changes: string[] = [];
    pacer.onChange(() => changes.push(`${pacer.away}/${pacer.resting}`));
    const cases: [Record<string, unknown>, boolean, boolean][] = [
      [{ maximized: false, minimized: false, focused: true, visible: true }, false, false],
      [{ focused: false }, true, false],
      [{ minimized: true, focused: false }, true, true],
      [{ minimized: false, visible: false }, true, true],
      [{ visible: true, focused: true }, false, false],
      [{ focused: "yes" }, false, false],
    ];
    for (const [index, [detail, away, resting]] of cases.entries()) {
      events.dispatchEvent(new CustomEvent("tesk:window-state", { detail }));
      expect([pacer.away, pacer.resting, root.hasAttribute("data-rest")]).toEqual([away, resting, resting]);
      expect(pacer.due(32, 1000 * (index + 1), null)).toBe(!resting);
    }
    expect(changes).toEqual(["true/false", "true/true", "false/false"]);
  });

  it("paces software-drawn WebGL: resting loops a few frames a second, moving ones 30 (5 in low-spec), all one without focus", () => {
    const focus = new EventTarget();
    const pacer = createFramePacer({ focusTarget: focus, focused: true, root: null, software: true });
    expect(pacer.software).toBe(true);
    const cases: [string, () => void, number, number][] = [
      ["focused", () => {}, 32, 300],
      ["low-spec", () => pacer.setLowSpec(true), 200, 500],
      ["away", () => focus.dispatchEvent(new Event("blur")), 1000, 1000],
      ["focused again", () => {
        pacer.setLowSpec(false);
        focus.dispatchEvent(new Event("focus"));
      }, 32, 300],
    ];
    for (const [label, enter, moving, resting] of cases) {
      enter();
      expect([label, pacer.gap(0), pacer.gap(32)]).toEqual([label, moving, resting]);
    }
    const plain = createFramePacer({ focusTarget: null, focused: true, root: null });
    expect([plain.software, plain.gap(32)]).toEqual([false, 32]);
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
