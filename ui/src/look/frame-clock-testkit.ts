// An animation-frame clock and timers driven by hand, for the tests of the
// loops that run on a `FrameClock`.

import type { FrameClock } from "./paced-frames";

export interface ManualFrameClock {
  clock: FrameClock;
  /** Runs an animation frame every step for `totalMs`, each after the timers then due. */
  run(totalMs: number): void;
  now(): number;
  /** Animation frames asked for so far. */
  framesAsked(): number;
  /** Timers set and not yet run or cleared. */
  timersWaiting(): number;
}

export function manualFrameClock(stepMs: number): ManualFrameClock {
  let now = 0;
  let frame: ((now: number) => void) | null = null;
  let asked = 0;
  let nextId = 1;
  const timers = new Map<number, { at: number; callback: () => void }>();
  const clock: FrameClock = {
    requestFrame: (callback) => {
      asked += 1;
      frame = callback;
      return 1;
    },
    cancelFrame: () => (frame = null),
    setTimer: (callback, ms) => {
      timers.set(nextId, { at: now + ms, callback });
      return nextId++;
    },
    clearTimer: (id) => timers.delete(id),
  };
  return {
    clock,
    run(totalMs) {
      for (const end = now + totalMs; now < end; ) {
        now += stepMs;
        for (const [id, timer] of [...timers]) {
          if (timer.at > now) continue;
          timers.delete(id);
          timer.callback();
        }
        const callback = frame;
        frame = null;
        callback?.(now);
      }
    },
    now: () => now,
    framesAsked: () => asked,
    timersWaiting: () => timers.size,
  };
}
