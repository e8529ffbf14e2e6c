// The frames of a canvas loop that rests most of the time. Asked for every
// animation frame, a resting loop wakes the page (and its rendering) sixty
// times a second only to skip all but a few; here it sleeps on a timer until
// shortly before the pacer lets it draw again, then takes animation frames as
// before, so loops of one gap still meet on their shared beat. A loop wakes
// at once when the pacer's rule changes or when it says that what it shows
// did (`wake`).

import { framePacer, type FramePacer } from "./frame-pacer";

/** How long before its next allowed frame a sleeping loop asks for animation frames again. */
export const PACED_LEAD_MS = 50;

/** The clocks a loop runs on; tests pass their own. */
export interface FrameClock {
  requestFrame(callback: (now: number) => void): number;
  cancelFrame(id: number): void;
  setTimer(callback: () => void, ms: number): number;
  clearTimer(id: number): void;
}

export interface PacedFrames {
  /**
   * Asks for the frame in which a loop of least gap `own`, last drawn at
   * `last`, may draw next, seen from the frame of time `now`.
   */
  next(own: number, now: number, last: number | null): void;
  /** Asks for the next animation frame, dropping a timer that waits. */
  wake(): void;
  /** Asks for nothing until `wake`: the loop has nothing to draw. */
  idle(): void;
  dispose(): void;
}

export function pageFrameClock(): FrameClock {
  return {
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (id) => cancelAnimationFrame(id),
    setTimer: (callback, ms) => window.setTimeout(callback, ms),
    clearTimer: (id) => window.clearTimeout(id),
  };
}

export function pacedFrames(
  frame: (now: number) => void,
  pacer: Pick<FramePacer, "wait" | "onChange"> = framePacer,
  clock: FrameClock = pageFrameClock(),
): PacedFrames {
  let frameId: number | null = null;
  let timerId: number | null = null;
  let disposed = false;
  const run = (now: number) => {
    frameId = null;
    frame(now);
  };
  const idle = () => {
    if (frameId !== null) clock.cancelFrame(frameId);
    if (timerId !== null) clock.clearTimer(timerId);
    frameId = null;
    timerId = null;
  };
  const wake = () => {
    if (disposed || frameId !== null) return;
    if (timerId !== null) clock.clearTimer(timerId);
    timerId = null;
    frameId = clock.requestFrame(run);
  };
  const stopListening = pacer.onChange(wake);
  return {
    next(own, now, last) {
      if (disposed) return;
      idle();
      const wait = pacer.wait(own, now, last);
      if (wait === Infinity) return;
      if (wait <= PACED_LEAD_MS) {
        frameId = clock.requestFrame(run);
        return;
      }
      timerId = clock.setTimer(() => {
        timerId = null;
        wake();
      }, wait - PACED_LEAD_MS);
    },
    wake,
    idle,
    dispose() {
      if (disposed) return;
      disposed = true;
      idle();
      stopListening();
    },
  };
}
