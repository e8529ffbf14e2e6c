// An animation-frame loop that runs only while something moves: started on a
// change, it calls `step` each drawn frame until `step` answers false. Frames
// closer together than the frame pacer's gap are skipped. Every paced loop of
// the page outside the scene goes through it.

import { framePacer } from "./frame-pacer";

export interface FrameLoop {
  /** Starts the loop unless it runs already. */
  start(): void;
  stop(): void;
}

/** `step` gets the frame time (ms) and the seconds since the last drawn frame. */
export function createFrameLoop(step: (now: number, dt: number) => boolean): FrameLoop {
  let frame = 0;
  let last = 0;
  const tick = (now: number) => {
    frame = 0;
    if (last && !framePacer.due(0, now, last)) {
      frame = requestAnimationFrame(tick);
      return;
    }
    const dt = last ? (now - last) / 1000 : 1 / 60;
    last = now;
    const more = step(now, dt);
    // A step may start the loop again itself (a new run begun as the old one ends): one frame waits, never two.
    if (frame) return;
    if (more) frame = requestAnimationFrame(tick);
    else last = 0;
  };
  return {
    start() {
      if (!frame) frame = requestAnimationFrame(tick);
    },
    stop() {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      last = 0;
    },
  };
}
