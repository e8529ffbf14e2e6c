import { describe, expect, it } from "vitest";
import { navSpring, newSpring, queueSpring, snapSpring, springStep, type Spring, type SpringPreset } from "./spring";

/** Steps at 60 frames a second until the spring rests; returns the frames taken and the extremes seen. */
function settle(spring: Spring, preset: SpringPreset | undefined, low?: number, high?: number) {
  let now = 0;
  let frames = 0;
  let most = spring.at;
  let least = spring.at;
  while (springStep(spring, now, 1 / 60, preset, low, high)) {
    now += 1000 / 60;
    frames += 1;
    most = Math.max(most, spring.at);
    least = Math.min(least, spring.at);
    if (frames > 1000) throw new Error("the spring never came to rest");
  }
  return { frames, most, least };
}

describe("springStep", () => {
  it("rests exactly at its goal after a damped approach", () => {
    const spring = newSpring(0);
    spring.goal = 1;
    const run = settle(spring, navSpring, -1, 2);
    expect(spring).toMatchObject({ at: 1, speed: 0 });
    expect(run.frames).toBeGreaterThan(10);
    // 220/22 is underdamped: it overshoots a little
    expect(run.most).toBeGreaterThan(1);
    expect(run.most).toBeLessThan(1.1);
  });

  it("holds the position within its bounds and keeps the speed from pushing through them", () => {
    const spring = newSpring(0);
    spring.goal = 1;
    const run = settle(spring, navSpring);
    // the overshoot is cut at the high bound, where the spring comes to rest at once
    expect(run.most).toBeLessThanOrEqual(1);
    expect(spring.at).toBe(1);
    const free = newSpring(0);
    free.goal = 1;
    expect(settle(free, navSpring, -1, 2).frames).toBeGreaterThan(run.frames);

    const falling = newSpring(1);
    falling.goal = 0;
    // the default preset for a low goal bounces, so it meets a low bound just under the goal
    const fall = settle(falling, undefined, -0.02);
    expect(fall.least).toBeGreaterThanOrEqual(-0.02);
    expect(fall.least).toBeLessThan(-0.019);
    expect(falling.at).toBe(0);
  });

  it("chooses the default preset by the goal", () => {
    const rising = newSpring(0);
    rising.goal = 0.6;
    const falling = newSpring(0.6);
    falling.goal = 0;
    const up = settle(rising, undefined, -5, 5);
    const down = settle(falling, undefined, -5, 5);
    // 196/28 is about critically damped and hardly passes the goal; 180/17 swings well past it
    expect(up.most - 0.6).toBeLessThan(0.005);
    expect(-down.least).toBeGreaterThan(0.03);
  });

  it("gives the same path however the frame is cut", () => {
    const whole = newSpring(0);
    whole.goal = 1;
    springStep(whole, 0, 0.032, navSpring, -1, 2);
    const sliced = newSpring(0);
    sliced.goal = 1;
    for (let i = 0; i < 8; i += 1) springStep(sliced, 0, 0.004, navSpring, -1, 2);
    expect(sliced.at).toBeCloseTo(whole.at, 12);
    expect(sliced.speed).toBeCloseTo(whole.speed, 10);
  });

  it("starts a queued goal at its time and counts as moving until then", () => {
    const spring = newSpring(0);
    queueSpring(spring, 1, 100);
    expect(springStep(spring, 50, 0.016)).toBe(true);
    expect(spring).toMatchObject({ at: 0, goal: 0, queued: 1 });
    expect(springStep(spring, 100, 0.016)).toBe(true);
    expect(spring.goal).toBe(1);
    expect(spring.queued).toBeNull();
    expect(spring.at).toBeGreaterThan(0);
  });

  it("snaps to a value, dropping a queued goal", () => {
    const spring = newSpring(0);
    spring.speed = 3;
    queueSpring(spring, 1, 500);
    snapSpring(spring, 0.4);
    expect(spring).toEqual({ at: 0.4, speed: 0, goal: 0.4, queued: null, startAt: 500 });
    expect(springStep(spring, 0, 0.016)).toBe(false);
  });
});
