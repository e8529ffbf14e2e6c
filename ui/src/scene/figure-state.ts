// The live figure's state from frame to frame and the rules that move it on:
// the turn towards its action and the pointer, the wardrobe's weight, the
// cape's lift and swing, the idle gestures, the rummage yard's weight, and
// whether the figure rests. Nothing here touches the 3D library, so the loop's
// rules can be tested on their own; the loop poses the figure from the result.

import { type ActionName, yardWeightStep } from "./actions";
import { type FidgetName, fidgetTimes, fidgetWeight, nextFidget } from "./fidgets";
import { capeSwingOver, capeSwingStep, figureSettled, follow, type Spring, yawSpringStep, yawTarget } from "./motion";

/** Where the head looks in fixed frames and in the first frame. */
export const RESTING_POINTER = { x: -0.18, y: 0.08 };
/** Seconds a gesture takes to fade out once input or the wardrobe sends it away. */
const FIDGET_FADE = 0.22;
/** The cape kick of the "cape" gesture, a second into it. */
export const FIDGET_CAPE_KICK = 3.8;
/** Quiet time after input before a gesture may start, ms. */
const FIDGET_QUIET_MS = 3000;

export interface RunningFidget {
  name: FidgetName;
  side: number;
  elapsed: number;
  /** 1 while it plays; falls to 0 when input or the wardrobe sends it away. */
  fade: number;
  fading: boolean;
  kicked: boolean;
}

/** Everything about the figure that changes from frame to frame. */
export interface FigureState {
  /** The wardrobe is open. */
  studio: boolean;
  /** The wardrobe's skins tab shows the figure from the front. */
  front: boolean;
  /** The wardrobe's drag turn, radians. */
  spinOffset: number;
  /** 0 on the home stage, 1 in the wardrobe; follows `studio`. */
  studioWeight: number;
  yaw: Spring;
  capeLift: number;
  capeSwing: Spring;
  /** True while the cape's swing comes from a fidget's kick alone. */
  swingFromFidget: boolean;
  fidget: RunningFidget | null;
  lastFidget: FidgetName | null;
  /** Page time (ms) before which no gesture starts. */
  nextFidgetAt: number;
  lastInputAt: number;
  /** How much the rummage's props show. */
  yardWeight: number;
}

/** What a frame of the figure's rules reads from the rest of the scene. */
export interface FigureInput {
  /** Page time, ms. */
  now: number;
  /** The time that really passed since the last drawn frame, seconds (only a stall is cut). */
  timeline: number;
  showing: ActionName;
  pointer: { x: number; y: number };
  active: boolean;
  reduced: boolean;
  /** WebGL draws in software: gestures and the swing keep their own time at the resting pace. */
  software: boolean;
  reactionsSettled: boolean;
  blendRunning: boolean;
  wearsCape: boolean;
  /** The preview's fidget choice: null normally, a name for that one, empty to cycle. */
  fidgetFlag: string | null;
  random: () => number;
}

/** The gesture to lay over a frame's pose. */
export interface GesturePose {
  name: FidgetName;
  side: number;
  weight: number;
  elapsed: number;
}

export interface FigureStep {
  state: FigureState;
  gesture: GesturePose | null;
}

/** What keeps the figure from resting besides its own state. */
export interface SceneStir {
  showing: ActionName;
  pointerX: number;
  reactionsSettled: boolean;
  blendRunning: boolean;
  capesBusy: boolean;
  software: boolean;
}

export function startingFigure(now: number, studio: boolean, fidgetFlag: string | null): FigureState {
  return {
    studio,
    front: false,
    spinOffset: 0,
    studioWeight: studio ? 1 : 0,
    yaw: { value: 0, speed: 0 },
    capeLift: 0,
    capeSwing: { value: 0, speed: 0 },
    swingFromFidget: false,
    fidget: null,
    lastFidget: null,
    nextFidgetAt: now + (fidgetFlag !== null ? 1200 : 5000),
    lastInputAt: now,
    yardWeight: 0,
  };
}

function swinging(swing: Spring): boolean {
  return Math.abs(swing.value) >= 0.002 || Math.abs(swing.speed) >= 0.01;
}

function nextGestureGap(now: number, fidgetFlag: string | null, random: () => number): number {
  return now + (fidgetFlag !== null ? 1500 : 7000 + random() * 7000);
}

/** A kick of the cape's swing; `byFidget` when a gesture gave it. */
export function kickCape(state: FigureState, strength: number, byFidget = false): FigureState {
  return {
    ...state,
    capeSwing: { value: state.capeSwing.value, speed: state.capeSwing.speed + strength },
    swingFromFidget: byFidget,
  };
}

/** Input restarts the quiet time, and a gesture not asked for by the preview fades out. */
export function figureInput(state: FigureState, now: number, fidgetFlag: string | null): FigureState {
  const fidget = state.fidget && fidgetFlag === null ? { ...state.fidget, fading: true } : state.fidget;
  return { ...state, lastInputAt: now, fidget };
}

/** The wardrobe opens or closes, or changes between the back and the front. */
export function figureStudio(state: FigureState, on: boolean, front: boolean): FigureState {
  const next = { ...state, front };
  // Another tab starts from its own face.
  if (front !== state.front) next.spinOffset = 0;
  if (on !== state.studio) {
    next.studio = on;
    if (on && next.fidget) next.fidget = { ...next.fidget, fading: true };
    if (!on) next.spinOffset = 0;
  }
  return next;
}

/** The state a fixed frame is drawn in: the wardrobe's weight and the yaw at their targets. */
export function stillFigure(state: FigureState, showing: ActionName): FigureState {
  return {
    ...state,
    studioWeight: state.studio ? 1 : 0,
    yaw: { value: yawTarget(showing, state.studio, state.spinOffset, RESTING_POINTER.x, state.front), speed: 0 },
    yardWeight: yardWeightStep(state.yardWeight, showing === "rummage", 0, true),
  };
}

/** Whether the figure draws at the resting pace; see `figureSettled`. */
export function figureAtRest(state: FigureState, stir: SceneStir): boolean {
  const target = yawTarget(stir.showing, state.studio, state.spinOffset, stir.pointerX, state.front);
  const busy =
    state.studio ||
    !stir.reactionsSettled ||
    state.yardWeight !== 0 ||
    stir.blendRunning ||
    Math.abs(state.yaw.speed) >= 0.01 ||
    Math.abs(state.yaw.value - target) >= 0.002 ||
    stir.capesBusy;
  const swing = swinging(state.capeSwing);
  return figureSettled(
    { busy, fidgeting: state.fidget !== null, swinging: swing, swingFromFidget: swing && state.swingFromFidget },
    stir.software,
  );
}

/** The running gesture one step on, or the next one starting; answers the gesture to pose. */
function stepGesture(state: FigureState, input: FigureInput, dt: number): FigureStep {
  const { now, fidgetFlag, random } = input;
  if (state.fidget) {
    const running = { ...state.fidget, elapsed: state.fidget.elapsed + dt };
    if (running.fading) running.fade = Math.max(0, running.fade - dt / FIDGET_FADE);
    if (running.elapsed >= fidgetTimes[running.name].seconds || running.fade <= 0 || input.showing !== "idle") {
      return { state: { ...state, fidget: null, nextFidgetAt: nextGestureGap(now, fidgetFlag, random) }, gesture: null };
    }
    const gesture = { name: running.name, side: running.side, weight: fidgetWeight(running.name, running.elapsed, running.fade), elapsed: running.elapsed };
    let next: FigureState = { ...state, fidget: running };
    if (running.name === "cape" && !running.kicked && running.elapsed >= 1 && !running.fading) {
      running.kicked = true;
      next = kickCape(next, FIDGET_CAPE_KICK, true);
    }
    return { state: next, gesture };
  }
  const eligible =
    input.showing === "idle" &&
    !state.studio &&
    state.studioWeight < 0.02 &&
    input.active &&
    input.reactionsSettled &&
    !input.blendRunning;
  if (!eligible || now < state.nextFidgetAt) return { state, gesture: null };
  if (fidgetFlag === null && now - state.lastInputAt < FIDGET_QUIET_MS) return { state, gesture: null };
  const name = nextFidget(state.lastFidget, input.wearsCape, fidgetFlag, random);
  if (!name) return { state: { ...state, nextFidgetAt: now + 1500 }, gesture: null };
  const fidget = { name, side: random() < 0.5 ? -1 : 1, elapsed: 0, fade: 1, fading: false, kicked: false };
  return { state: { ...state, lastFidget: name, fidget }, gesture: null };
}

/**
 * One drawn frame of the figure's rules, `dt` seconds (capped) after the last:
 * the yaw springs towards its target, the wardrobe's weight follows, the cape
 * lifts with the turn and swings, a gesture plays or starts, the yard fades.
 * Where WebGL draws in software the swing and the gestures follow the time that
 * really passed, since at the resting pace a capped step would stretch them.
 */
export function stepFigure(state: FigureState, input: FigureInput, dt: number): FigureStep {
  const target = yawTarget(input.showing, state.studio, state.spinOffset, input.pointer.x, state.front);
  const yaw = input.reduced ? { value: target, speed: 0 } : yawSpringStep(state.yaw, target, dt);
  const studioWeight = state.studioWeight + ((state.studio ? 1 : 0) - state.studioWeight) * follow(3.4, dt);
  const capeLift = state.capeLift + (Math.min(Math.abs(yaw.speed) * 0.2, 0.85) - state.capeLift) * follow(7, dt);
  const capeSwing = input.software ? capeSwingOver(state.capeSwing, input.timeline) : capeSwingStep(state.capeSwing, dt);
  const moved: FigureState = {
    ...state,
    yaw,
    studioWeight,
    capeLift,
    capeSwing,
    // A swing that died out no longer counts as the fidget's.
    swingFromFidget: state.swingFromFidget && swinging(capeSwing),
    yardWeight: yardWeightStep(state.yardWeight, input.showing === "rummage", dt, false),
  };
  return stepGesture(moved, input, input.software ? input.timeline : dt);
}
