// The drawing-rate probe: after the page has settled it counts animation
// frames in windows of at least 4 s and reports once when a window drew fewer
// than 24 frames a second, so the page can suggest low-spec mode.

import { framePacer } from "./frame-pacer";

const SETTLE_MS = 6_000;
const GIVE_UP_MS = 60_000;
const WINDOW_MS = 4_000;
const LOW_RATE = 24;

export interface ProbeEnv {
  now(): number;
  requestFrame(draw: () => void): number;
  cancelFrame(handle: number): void;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
  /** The window has no focus. */
  away(): boolean;
  /** The document is hidden. */
  hidden(): boolean;
  lowSpec(): boolean;
}

function pageEnv(): ProbeEnv {
  return {
    now: () => performance.now(),
    requestFrame: (draw) => requestAnimationFrame(() => draw()),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
    away: () => framePacer.away,
    hidden: () => document.hidden,
    lowSpec: () => framePacer.lowSpec,
  };
}

/** Starts the probe; `report` gets the low rate at most once. Returns the stop function. */
export function fpsProbe(report: (fps: number) => void, env: ProbeEnv = pageEnv()): () => void {
  const started = env.now();
  let stopped = false;
  let frame = 0;
  let opened: { at: number; frames: number } | null = null;

  const stop = () => {
    if (stopped) return;
    stopped = true;
    env.cancelFrame(frame);
    env.clearTimer(giveUp);
  };
  const giveUp = env.setTimer(stop, GIVE_UP_MS);

  const onFrame = () => {
    if (stopped) return;
    const now = env.now();
    if (now - started >= GIVE_UP_MS || env.lowSpec()) return stop();
    frame = env.requestFrame(onFrame);
    if (now - started < SETTLE_MS) return;
    if (env.away() || env.hidden()) {
      opened = null;
      return;
    }
    if (!opened) {
      opened = { at: now, frames: 0 };
      return;
    }
    opened.frames += 1;
    const elapsed = now - opened.at;
    if (elapsed < WINDOW_MS) return;
    const rate = (opened.frames * 1000) / elapsed;
    if (rate < LOW_RATE) {
      stop();
      report(Math.round(rate));
      return;
    }
    opened = { at: now, frames: 0 };
  };
  frame = env.requestFrame(onFrame);
  return stop;
}
