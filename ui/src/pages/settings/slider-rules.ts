// The arithmetic of the settings slider: where a pointer puts the value, the
// rubber stretch of the thumb past either end, and the arrow-key steps.
// Lengths are in design pixels (the stage's unscaled units).

export interface SliderRange {
  min: number;
  max: number;
  step: number;
}

/** The track starts and ends this far inside the slider's edges. */
export const TRACK_INSET = 20;
/** The longest stretch of the thumb past an end. */
export const STRETCH_MAX = 18;
const STRETCH_FALLOFF = 43.2;

export interface SliderReading {
  /** The continuous value under the pointer, inside the range. */
  raw: number;
  /** The value rounded to the step: what the slider stores. */
  value: number;
  /** How far past an end the pointer is, in design pixels (negative on the left). */
  overshoot: number;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

/** The reading at `x` design pixels from the slider's left edge, on a slider `width` design pixels wide. */
export function sliderReading(x: number, width: number, range: SliderRange): SliderReading {
  const length = Math.max(width - 2 * TRACK_INSET, 1);
  const along = x - TRACK_INSET;
  const u = along / length;
  const raw = range.min + clamp(u, 0, 1) * (range.max - range.min);
  const overshoot = along < 0 ? along : along > length ? along - length : 0;
  return { raw, value: Math.round(raw / range.step) * range.step, overshoot };
}

/** The thumb's stretch for an overshoot `d`: it grows fast at first and never passes 18 px. */
export function rubberStretch(d: number): number {
  if (d === 0) return 0;
  return Math.sign(d) * STRETCH_MAX * (1 - Math.exp(-Math.abs(d) / STRETCH_FALLOFF));
}

/** The value after an arrow key, inside the range; null for any other key. */
export function keyedValue(key: string, value: number, range: SliderRange): number | null {
  const direction = key === "ArrowRight" || key === "ArrowUp" ? 1 : key === "ArrowLeft" || key === "ArrowDown" ? -1 : 0;
  if (direction === 0) return null;
  return clamp(value + direction * range.step, range.min, range.max);
}

/** Where a value sits along the track, 0 at the minimum and 1 at the maximum. */
export function trackFraction(value: number, range: SliderRange): number {
  if (range.max === range.min) return 0;
  return clamp((value - range.min) / (range.max - range.min), 0, 1);
}
