import { describe, expect, it } from "vitest";
import { createFramePacer } from "./frame-pacer";
import { manualFrameClock } from "./frame-clock-testkit";
import { PACED_LEAD_MS, pacedFrames } from "./paced-frames";

describe("pacedFrames", () => {
  it("sleeps between the frames of a resting loop and wakes for a change or the pacer's", () => {
    const pacer = createFramePacer({ focusTarget: null, focused: true, root: null, software: true });
    pacer.setLowSpec(true);
    const { clock, run, framesAsked } = manualFrameClock(1000 / 60);
    const drawn: number[] = [];
    let last: number | null = null;
    let own = 32;
    const frames = pacedFrames(
      (now) => {
        if (pacer.due(own, now, last)) drawn.push((last = now));
        frames.next(own, now, last);
      },
      pacer,
      clock,
    );
    frames.wake();
    run(5000);
    // The resting pace here is 500 ms: ten frames, each after a few animation frames, not thirty.
    expect(drawn.length).toBeGreaterThanOrEqual(9);
    expect(drawn.length).toBeLessThanOrEqual(11);
    expect(Math.min(...drawn.slice(1).map((at, i) => at - drawn[i]!))).toBeGreaterThanOrEqual(499);
    expect(framesAsked()).toBeLessThanOrEqual((drawn.length + 1) * (PACED_LEAD_MS / (1000 / 60) + 2));

    // Something moves: woken, the loop draws at the moving pace (200 ms) from its last frame on.
    const before = drawn.length;
    own = 0;
    frames.wake();
    run(1000);
    expect(drawn.length - before).toBeGreaterThanOrEqual(4);

    // Low-spec mode ends: the next frame comes without waiting out the old gap.
    own = 32;
    run(100);
    const sleeping = drawn.length;
    pacer.setLowSpec(false);
    run(50);
    expect(drawn.length).toBe(sleeping + 1);

    frames.dispose();
    const gone = drawn.length;
    pacer.setLowSpec(true);
    run(2000);
    expect(drawn.length).toBe(gone);
  });
});
