// Small easing and blending helpers shared by the action poses and the yard.

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function mix(from: number, to: number, weight: number): number {
  return from + (to - from) * weight;
}

/** Progress of `t` through the window that opens at `start` and lasts `length`, 0..1. */
export function ramp(t: number, start: number, length: number): number {
  return clamp((t - start) / length, 0, 1);
}

/** The cubic smoothstep of x on 0..1 (x is clamped first). */
export function smooth(x: number): number {
  const c = clamp(x, 0, 1);
  return c * c * (3 - 2 * c);
}

/** The edge form: 0 below `low`, 1 above `high`, smooth in between. */
export function smoothstep(low: number, high: number, x: number): number {
  return smooth((x - low) / (high - low));
}

/** An ease-out that overshoots by an amount set by `s`: 0 at x = 0, 1 at x = 1. */
export function easeBack(x: number, s: number): number {
  // Exact at both ends, so a finished or unstarted ease leaves no rounding residue.
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const d = x - 1;
  return 1 + (s + 1) * d * d * d + s * d * d;
}

/** A smooth rise through the window [start, start + length]. */
export function rise(t: number, start: number, length: number): number {
  return smooth(ramp(t, start, length));
}

/** Rises through one window and falls through a later one. */
export function pulse(t: number, up: number, upFor: number, down: number, downFor: number): number {
  return rise(t, up, upFor) * (1 - rise(t, down, downFor));
}

/** The remainder that is never negative, so looped routines work before their start too. */
export function wrap(t: number, period: number): number {
  return ((t % period) + period) % period;
}
