// A damped spring stepped in small fixed slices, shared by the folding
// navigation groups and other controls that move on springs. A goal can be
// queued to start later, so a row of springs can set off one after another.

export interface Spring {
  at: number;
  speed: number;
  goal: number;
  /** A goal waiting to start at `startAt`, or null. */
  queued: number | null;
  /** When the queued goal starts, in ms on the caller's clock. */
  startAt: number;
}

export interface SpringPreset {
  stiffness: number;
  damping: number;
}

/** The default when the goal is 0.5 or more: firm, little overshoot. */
export const riseSpring: SpringPreset = { stiffness: 196, damping: 28 };
/** The default when the goal is below 0.5: softer, with a visible bounce. */
export const fallSpring: SpringPreset = { stiffness: 180, damping: 17 };
/** Rows, depths and peek of the navigation groups. */
export const navSpring: SpringPreset = { stiffness: 220, damping: 22 };

const SLICES_PER_SECOND = 240;
const REST_DISTANCE = 0.0006;
const REST_SPEED = 0.006;

/** A spring resting at `value`. */
export function newSpring(value: number): Spring {
  return { at: value, speed: 0, goal: value, queued: null, startAt: 0 };
}

/** Sets `goal` as the goal once the caller's clock reaches `startAt` (ms). */
export function queueSpring(spring: Spring, goal: number, startAt: number): void {
  spring.queued = goal;
  spring.startAt = startAt;
}

/** Puts the spring at rest at `value` at once, dropping any queued goal. */
export function snapSpring(spring: Spring, value: number): void {
  spring.at = value;
  spring.speed = 0;
  spring.goal = value;
  spring.queued = null;
}

/**
 * Advances the spring by `dt` seconds at time `now` (ms), kept within [low, high].
 * Returns whether it still moves (a queued goal that has not started counts as moving).
 */
export function springStep(
  spring: Spring,
  now: number,
  dt: number,
  preset?: SpringPreset,
  low = -0.12,
  high = 1,
): boolean {
  let waiting = false;
  if (spring.queued !== null) {
    if (now >= spring.startAt) {
      spring.goal = spring.queued;
      spring.queued = null;
    } else {
      waiting = true;
    }
  }
  const { stiffness, damping } = preset ?? (spring.goal >= 0.5 ? riseSpring : fallSpring);
  const slices = Math.max(1, Math.ceil(dt * SLICES_PER_SECOND));
  const h = dt / slices;
  for (let i = 0; i < slices; i += 1) {
    spring.speed += (-stiffness * (spring.at - spring.goal) - damping * spring.speed) * h;
    spring.at += spring.speed * h;
    if (spring.at > high) {
      spring.at = high;
      spring.speed = Math.min(spring.speed, 0);
    } else if (spring.at < low) {
      spring.at = low;
      spring.speed = Math.max(spring.speed, 0);
    }
  }
  if (Math.abs(spring.at - spring.goal) < REST_DISTANCE && Math.abs(spring.speed) < REST_SPEED) {
    spring.at = spring.goal;
    spring.speed = 0;
    return waiting;
  }
  return true;
}
