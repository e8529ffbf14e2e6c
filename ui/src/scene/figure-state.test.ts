import { describe, expect, it } from "vitest";
import {
  figureAtRest,
  type FigureInput,
  figureInput,
  type FigureState,
  kickCape,
  startingFigure,
  stepFigure,
} from "./figure-state";
import { createFramePacer } from "../look/frame-pacer";
import { frameTime, ownFrameGap, timelineStep, yawTarget } from "./motion";

const CAPPED_S = 0.05;
/** The display's own frame. */
const FRAME_MS = 1000 / 60;
/** A figure standing at its target on the home stage, quiet for long enough to fidget. */
function restedFigure(): FigureState {
  const state = startingFigure(0, false, null);
  return { ...state, yaw: { value: yawTarget("idle", false, 0, 0), speed: 0 }, lastInputAt: -10_000, nextFidgetAt: 0 };
}

function input(now: number, over: Partial<FigureInput> = {}): FigureInput {
  return {
    now,
    timeline: CAPPED_S,
    showing: "idle",
    pointer: { x: 0, y: 0 },
    active: true,
    reduced: false,
    software: false,
    reactionsSettled: true,
    blendRunning: false,
    wearsCape: true,
    fidgetFlag: null,
    random: () => 0.25,
    ...over,
  };
}

interface Run {
  state: FigureState;
  /** Whether the figure rested after each frame, as the loop asks before the next. */
  rested: boolean[];
  gestures: number;
  /** The widest swing of the cape. */
  swung: number;
}

/**
 * The loop's frames over `ms` from `start`: spaced as the frame pacer spaces
 * them (the figure resting or not), or `gap` apart; the step capped, the timeline not.
 */
function run(state: FigureState, ms: number, over: Partial<FigureInput> = {}, at: { start?: number; gap?: number } = {}): Run {
  const software = over.software ?? false;
  const pacer = createFramePacer({ focusTarget: null, focused: true, root: null, software });
  const rested: boolean[] = [];
  let gestures = 0;
  let swung = 0;
  let resting = false;
  const start = at.start ?? 0;
  for (let now = start; now < start + ms; ) {
    const gap = at.gap ?? Math.max(FRAME_MS, pacer.gap(ownFrameGap(resting, "idle")));
    now += gap;
    const frame = input(now, { timeline: timelineStep(gap), ...over });
    const step = stepFigure(state, frame, frameTime(gap, false));
    state = step.state;
    if (step.gesture) gestures += 1;
    swung = Math.max(swung, Math.abs(state.capeSwing.value));
    const stir = { showing: frame.showing, pointerX: frame.pointer.x, reactionsSettled: true, blendRunning: false, capesBusy: false };
    resting = figureAtRest(state, { ...stir, software });
    rested.push(resting);
  }
  return { state, rested, gestures, swung };
}

describe("the figure's step", () => {
  it.each([
    // fidget, software, rests throughout
    ["look", true, true],
    ["cape", true, true],
    ["look", false, false],
    ["cape", false, false],
  ] as const)("a %s gesture, software %s: rests while it plays %s", (name, software, rests) => {
    const played = run(restedFigure(), 4000, { fidgetFlag: name, software });
    expect(played.gestures).toBeGreaterThan(0);
    if (rests) expect(played.rested.every(Boolean)).toBe(true);
    else expect(played.rested.some((rested) => !rested)).toBe(true);
    // The cape gesture kicks the cape a second in.
    expect(played.swung > 0.05).toBe(name === "cape");
  });

  it.each([
    ["the pointer moving", (s: FigureState) => s, { pointer: { x: 0.8, y: 0 } }],
    ["a turn to the action's yaw", (s: FigureState) => ({ ...s, yaw: { value: 0, speed: 0 } }), {}],
    ["a kick not from a gesture", (s: FigureState) => kickCape(s, 2.4), {}],
  ] as const)("settles after %s, in software too", (_, stir, over) => {
    for (const software of [false, true]) {
      // No gesture starts: input just came.
      const stirred = figureInput(stir(restedFigure()), 0, null);
      const frames = run(stirred, 2500, { ...over, software });
      expect(frames.rested[0]).toBe(false);
      expect(frames.rested.at(-1)).toBe(true);
      expect(frames.gestures).toBe(0);
    }
  });

  it("swings the cape and plays a gesture over the time that passed where WebGL draws in software", () => {
    const kicked = kickCape(figureInput(restedFigure(), 0, null), 3.8);
    // The same second as four long frames and as 20 capped ones.
    const slow = run(kicked, 1000, { software: true }, { gap: 250 });
    const fast = run(kicked, 1000, { software: true }, { gap: 50 });
    expect(slow.state.capeSwing.value).toBeCloseTo(fast.state.capeSwing.value, 6);
    expect(slow.state.capeSwing.speed).toBeCloseTo(fast.state.capeSwing.speed, 6);
    // With a GPU a long frame is a capped step: the swing lags behind.
    const gpu = run(kicked, 1000, { software: false }, { gap: 250 });
    expect(gpu.state.capeSwing.value).not.toBeCloseTo(fast.state.capeSwing.value, 2);

    const gesture = (software: boolean) => run(restedFigure(), 1250, { fidgetFlag: "look", software }, { gap: 250 }).state.fidget?.elapsed;
    // The first frame starts it; four more move it on.
    expect(gesture(true)).toBeCloseTo(1);
    expect(gesture(false)).toBeCloseTo(4 * CAPPED_S);
  });

  it("starts a gesture only after a quiet time, and input fades it out", () => {
    const quiet = run(figureInput(restedFigure(), 0, null), 2900);
    expect(quiet.state.fidget).toBeNull();
    const started = run(quiet.state, 300, {}, { start: 2900 });
    expect(started.state.fidget).not.toBeNull();
    const faded = run(figureInput(started.state, 3200, null), 300, {}, { start: 3200 });
    expect(faded.state.fidget).toBeNull();
  });
});
