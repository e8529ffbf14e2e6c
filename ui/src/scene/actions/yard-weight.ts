// How much of the rummage yard shows: all of it while "rummage" is the shown
// action, fading out over a short time once another action takes over.

import { YARD_FADE } from "./rummage-timing";

export function yardWeightStep(weight: number, rummageShown: boolean, dt: number, still: boolean): number {
  if (rummageShown) return 1;
  if (still) return 0;
  return Math.max(0, weight - dt / YARD_FADE);
}

/** The props are placed while the yard shows, and once more in the frame it reaches 0. */
export function yardNeedsPlacing(previous: number, weight: number): boolean {
  return weight > 0 || previous > 0;
}
