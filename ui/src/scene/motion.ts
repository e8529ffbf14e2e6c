// The figure's motion rules that do not depend on the 3D library: which
// actions count as continuous, how long a switch blends, where the figure
// turns to, how the yaw spring and the head look move, and the frame pacing.

import type { ActionName } from "./actions";

export const continuousActions: ReadonlySet<ActionName> = new Set<ActionName>([
  "run",
  "hit",
  "walk",
  "swim",
  "fly",
  "rummage",
  "dance",
  "cheer",
  "flaunt",
  "elytra",
]);

/** Actions that use the right arm, so the greeting wave is not laid over them. */
export const rightArmActions: ReadonlySet<ActionName> = new Set<ActionName>([
  "wave",
  "hit",
  "swim",
  "rummage",
  "dance",
  "cheer",
  "flaunt",
  "elytra",
]);

const longBlendActions: ReadonlySet<ActionName> = new Set<ActionName>(["swim", "fly", "sit", "rummage"]);

export const LONG_BLEND = 0.46;
export const SHORT_BLEND = 0.26;

/** Seconds a switch from one action to another blends over. */
export function blendLength(from: ActionName, to: ActionName): number {
  return longBlendActions.has(from) || longBlendActions.has(to) ? LONG_BLEND : SHORT_BLEND;
}

/** The figure's yaw per action on the home stage and in the wardrobe; others take `otherwise`. */
const yawTable: Partial<Record<ActionName, { home: number; studio: number }>> = {
  swim: { home: -1.25, studio: -2.05 },
  fly: { home: -0.85, studio: -2.6 },
  hit: { home: -0.42, studio: -Math.PI - 0.62 },
  sit: { home: -0.95, studio: -2.25 },
  rummage: { home: -0.45, studio: -Math.PI + 0.7 },
  flaunt: { home: -Math.PI + 0.8, studio: -Math.PI + 0.38 },
  elytra: { home: -Math.PI + 0.85, studio: -Math.PI + 0.5 },
};
const otherwise = { home: -0.42, studio: -Math.PI + 0.38 };

export function actionYaw(action: ActionName, studio: boolean): number {
  const entry = yawTable[action] ?? otherwise;
  return studio ? entry.studio : entry.home;
}

/** Where the yaw spring pulls: the action's yaw, the wardrobe spin and a little of the pointer. The
 * wardrobe shows the back, where the cape is, or with `front` (the skins) the face, whatever the action. */
export function yawTarget(action: ActionName, studio: boolean, spin: number, pointerX: number, front = false): number {
  if (studio) return (front ? otherwise.home : actionYaw(action, true)) + spin + pointerX * 0.05;
  return actionYaw(action, false) + pointerX * 0.14;
}

export interface Spring {
  value: number;
  speed: number;
}

/** One step of the yaw spring (stiffness 52, damping 10.4). */
export function yawSpringStep(spring: Spring, target: number, dt: number): Spring {
  const speed = spring.speed + (-52 * (spring.value - target) - 10.4 * spring.speed) * dt;
  return { value: spring.value + speed * dt, speed };
}

/** One step of the cape's swing (stiffness 90, damping 8). */
export function capeSwingStep(spring: Spring, dt: number): Spring {
  const speed = spring.speed + (-90 * spring.value - 8 * spring.speed) * dt;
  return { value: spring.value + speed * dt, speed };
}

/** The cape's swing over a longer gap, in steps no longer than a capped frame's, so the spring keeps its time. */
export function capeSwingOver(spring: Spring, seconds: number): Spring {
  let at = spring;
  for (let left = seconds; left > 1e-6; left -= CAPE_STEP_S) at = capeSwingStep(at, Math.min(left, CAPE_STEP_S));
  return at;
}
const CAPE_STEP_S = 0.05;

/** The share of the remaining way an exponential follower covers in dt at `rate`. */
export function follow(rate: number, dt: number): number {
  return 1 - Math.exp(-rate * dt);
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

function mix(from: number, to: number, weight: number): number {
  return from + (to - from) * weight;
}

export interface HeadTurn {
  yaw: number;
  /** Added to the head's pitch as the action left it. */
  pitch: number;
}

/**
 * The head's look towards the pointer: on the home stage it follows the
 * pointer across, in the wardrobe (weight 1) it faces the viewer; an action's
 * override (yaw, weight) takes over by its weight.
 */
export function headLook(
  pointer: { x: number; y: number },
  studioWeight: number,
  override: { yaw: number; weight: number },
): HeadTurn {
  const nudge = clamp(pointer.x * 0.12, -0.12, 0.12);
  let yaw = mix(clamp(pointer.x * 0.55, -0.6, 0.6), 0.62 + nudge, studioWeight);
  if (override.weight > 0) yaw = mix(yaw, override.yaw + nudge, override.weight);
  const pitch = clamp(pointer.y * 0.28, -0.3, 0.3) * (1 - studioWeight * 0.6);
  return { yaw, pitch };
}

/** The least gap between two frames: 32 ms for a settled figure in a calm action, else none. */
export function ownFrameGap(settled: boolean, action: ActionName): number {
  return settled && !continuousActions.has(action) ? 32 : 0;
}

/** What keeps a figure from resting, frame by frame. */
export interface FigureStir {
  /** Anything but a fidget and the cape's swing moves: an action's blend, a reaction, the turn, a cape change... */
  busy: boolean;
  fidgeting: boolean;
  /** The cape still swings... */
  swinging: boolean;
  /** ...from the kick a fidget gave it, and nothing else. */
  swingFromFidget: boolean;
}

/**
 * Whether the figure draws at the resting pace. Where the processor
 * rasterises, a fidget and the swing it gives the cape are slow enough to
 * read at that pace, and every frame drawn there costs a good part of a core.
 */
export function figureSettled(stir: FigureStir, software: boolean): boolean {
  if (stir.busy) return false;
  if (stir.fidgeting && !software) return false;
  return !stir.swinging || (software && stir.swingFromFidget);
}

/**
 * Canvas pixels per window pixel of the figure at stage scale `scale`. With a
 * GPU it is drawn twice as fine, which smooths its edges; where the processor
 * rasterises it is drawn at the size it is shown, since each pixel costs it.
 */
export function figurePixelRatio(device: number, scale: number, software: boolean): number {
  const shown = (device > 0 ? device : 1) * scale;
  return Math.min(shown * (software ? 1 : 2), 3);
}

/** The frame time in seconds, capped so that a stalled page never makes the springs jump. */
export function frameTime(elapsedMs: number, away: boolean): number {
  return clamp(elapsedMs / 1000, 0, away ? 0.1 : 0.05);
}

/** The longest step of the rummage's own timeline: only a real stall (a hidden page) is cut. */
export const TIMELINE_STEP_LIMIT = 0.25;

/**
 * How far the rummage's timeline moves in a frame: the time that really passed,
 * so slow frames do not stretch the play (and keep the figure rummaging long
 * after its task ended); it poses from that time and has no spring to jump.
 */
export function timelineStep(elapsedMs: number): number {
  return clamp(elapsedMs / 1000, 0, TIMELINE_STEP_LIMIT);
}

/** The parallax shift of the figure for a pointer position, as CSS lengths. */
export function parallax(pointer: { x: number; y: number }): { ax: string; ay: string } {
  return { ax: `${(-pointer.x * 11).toFixed(2)}px`, ay: `${(-pointer.y * 4.6).toFixed(2)}px` };
}
