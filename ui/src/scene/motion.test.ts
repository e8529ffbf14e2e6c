import { describe, expect, it } from "vitest";
import { actionNames } from "./actions";
import { RummageRun } from "./actions/rummage-run";
import {
  blendLength,
  capeSwingOver,
  capeSwingStep,
  figurePixelRatio,
  figureSettled,
  frameTime,
  headLook,
  ownFrameGap,
  parallax,
  timelineStep,
  yawSpringStep,
  yawTarget,
} from "./motion";

describe("blend lengths", () => {
  it.each([
    ["idle", "fly", 0.46],
    ["fly", "idle", 0.46],
    ["walk", "run", 0.26],
    ["sit", "swim", 0.46],
    ["idle", "rummage", 0.46],
    ["dance", "cheer", 0.26],
  ] as const)("%s -> %s blends over %s s", (from, to, length) => {
    expect(blendLength(from, to)).toBe(length);
  });
});

describe("yaw", () => {
  it("aims at the action's yaw with the pointer's share, home and wardrobe", () => {
    expect(yawTarget("idle", false, 5, 0.5)).toBeCloseTo(-0.42 + 0.07);
    expect(yawTarget("sit", false, 0, 0)).toBeCloseTo(-0.95);
    expect(yawTarget("hit", true, 0.3, -1)).toBeCloseTo(-Math.PI - 0.62 + 0.3 - 0.05);
    expect(yawTarget("elytra", true, 0, 0)).toBeCloseTo(-Math.PI + 0.5);
    // The skins face the viewer in every action, still spun by the drag.
    expect(yawTarget("elytra", true, 0.3, 0, true)).toBeCloseTo(-0.42 + 0.3);
    expect(yawTarget("flaunt", true, 0, 1, true)).toBeCloseTo(-0.42 + 0.05);
  });

  it("springs to its target and settles there", () => {
    let spring = { value: 0, speed: 0 };
    let peak = 0;
    for (let i = 0; i < 300; i += 1) {
      spring = yawSpringStep(spring, -1, 1 / 60);
      peak = Math.min(peak, spring.value);
    }
    expect(spring.value).toBeCloseTo(-1, 3);
    expect(Math.abs(spring.speed)).toBeLessThan(0.01);
    // Damping 10.4 against stiffness 52 leaves a small, springy overshoot.
    expect(peak).toBeLessThan(-1);
    expect(peak).toBeGreaterThan(-1.15);
  });

  it("takes one explicit step of the spring", () => {
    const next = yawSpringStep({ value: 0.5, speed: 1 }, 0, 0.1);
    expect(next.speed).toBeCloseTo(1 + (-52 * 0.5 - 10.4) * 0.1);
    expect(next.value).toBeCloseTo(0.5 + next.speed * 0.1);
  });
});

describe("head look", () => {
  const none = { yaw: 0, weight: 0 };
  it("follows the pointer on the home stage within its limits", () => {
    expect(headLook({ x: 0.5, y: 0.5 }, 0, none)).toEqual({ yaw: 0.275, pitch: 0.14 });
    const far = headLook({ x: -2, y: -2 }, 0, none);
    expect(far.yaw).toBeCloseTo(-0.6);
    expect(far.pitch).toBeCloseTo(-0.3);
  });

  it("faces the viewer in the wardrobe and lets an action's override take over", () => {
    const studio = headLook({ x: 1, y: 1 }, 1, none);
    expect(studio.yaw).toBeCloseTo(0.62 + 0.12);
    expect(studio.pitch).toBeCloseTo(0.28 * 0.4);
    const over = headLook({ x: 0.5, y: 0 }, 0, { yaw: 0.95, weight: 0.5 });
    expect(over.yaw).toBeCloseTo(0.275 + (0.95 + 0.06 - 0.275) * 0.5);
  });
});

describe("frame pacing", () => {
  it("caps the frame time, more loosely without focus", () => {
    expect(frameTime(16, false)).toBeCloseTo(0.016);
    expect(frameTime(400, false)).toBe(0.05);
    expect(frameTime(400, true)).toBe(0.1);
    expect(frameTime(-5, false)).toBe(0);
  });

  it("moves the rummage's timeline by the time that passed, so a task released on slow frames ends on time", () => {
    // A task released 0.8 s in ends 6.1 s after its start; at 8 frames a second
    // the capped frame time alone would stretch that to about 15 s.
    const run = new RummageRun(false);
    run.start(true);
    let seconds = 0;
    while (run.taskRunning && seconds < 30) {
      if (seconds >= 0.8) run.release("empty");
      run.advance(timelineStep(125));
      seconds += 0.125;
    }
    expect(seconds).toBeCloseTo(6.125, 3);
    expect(timelineStep(5_000)).toBe(0.25);
  });

  it("slows only a settled figure in a calm action", () => {
    const calm = actionNames.filter((name) => ownFrameGap(true, name) === 32);
    expect(calm).toEqual(["idle", "wave", "crouch", "sit"]);
    expect(ownFrameGap(false, "idle")).toBe(0);
  });

  it.each([
    // busy, fidgeting, swinging, swing from a fidget: settled with a GPU, settled in software
    [false, false, false, false, true, true],
    [true, false, false, false, false, false],
    [false, true, false, false, false, true],
    [false, true, true, true, false, true],
    [false, false, true, true, false, true],
    [false, false, true, false, false, false],
    [true, true, false, false, false, false],
  ])("busy %s, fidgeting %s, swinging %s (from a fidget %s): settled %s with a GPU, %s in software", (busy, fidgeting, swinging, swingFromFidget, gpu, software) => {
    const stir = { busy, fidgeting, swinging, swingFromFidget };
    expect(figureSettled(stir, false)).toBe(gpu);
    expect(figureSettled(stir, true)).toBe(software);
  });

  it.each([
    // device pixel ratio, stage scale, ratio with a GPU, ratio in software
    [1, 1, 2, 1],
    [1, 0.8, 1.6, 0.8],
    [2, 1, 3, 2],
    [0, 1, 2, 1],
  ])("draws the figure at device ratio %s and stage scale %s %s times as fine with a GPU, %s in software", (device, scale, gpu, software) => {
    expect(figurePixelRatio(device, scale, false)).toBeCloseTo(gpu);
    expect(figurePixelRatio(device, scale, true)).toBeCloseTo(software);
  });

  it("swings the cape over a long gap as over the capped frames in it", () => {
    const kicked = { value: 0, speed: 3.8 };
    let stepped = kicked;
    for (let i = 0; i < 5; i += 1) stepped = capeSwingStep(stepped, 0.05);
    stepped = capeSwingStep(stepped, 0.03);
    const over = capeSwingOver(kicked, 0.28);
    expect(over.value).toBeCloseTo(stepped.value, 9);
    expect(over.speed).toBeCloseTo(stepped.speed, 9);
  });

  it("writes the parallax with two decimals", () => {
    expect(parallax({ x: 0.5, y: -1 })).toEqual({ ax: "-5.50px", ay: "4.60px" });
  });
});
