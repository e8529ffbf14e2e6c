// The springs of one folding navigation group: a fold amount and a depth per
// row and one peek amount for the stack, with the rules for when a change
// starts a staggered spring and when it simply snaps.

import { navSpring, newSpring, queueSpring, snapSpring, springStep, type Spring } from "../look/spring";
import { stackDepth, type RowInput } from "./fold-layout";

/** The delay between two rows setting off, in ms. */
export const FOLD_STAGGER_MS = 24;
/** The longest frame interval a step takes, in seconds. */
export const FOLD_MAX_DT = 0.034;
/** Changes snap during this many frames after the start. */
export const SNAP_FRAMES = 2;
const HINT_FOLD = 0.05;

export interface FoldMotion {
  readonly folded: boolean;
  /** The front entry changed (the shown page moved). */
  setFront(front: number, now: number): void;
  setFolded(folded: boolean, now: number): void;
  setTitleHover(on: boolean, now: number): void;
  setStackHover(on: boolean, now: number): void;
  /** Advances every spring; answers whether any still moves. */
  step(now: number, dt: number): boolean;
  rows(): RowInput[];
  peek(): number;
}

export function createFoldMotion(count: number, front: number, folded: boolean, still: boolean): FoldMotion {
  let isFolded = folded;
  let titleHover = false;
  let stackHover = false;
  let frames = 0;
  let depths = Array.from({ length: count }, (_, i) => stackDepth(i, front));
  const fold: Spring[] = depths.map(() => newSpring(folded ? 1 : 0));
  const depth: Spring[] = depths.map((d) => newSpring(d));
  const peek = newSpring(0);

  const snapping = () => still || frames < SNAP_FRAMES;
  const foldGoal = () => (isFolded ? 1 : titleHover ? HINT_FOLD : 0);
  const peekGoal = () => (isFolded && stackHover ? 1 : 0);
  const aim = (spring: Spring, goal: number, startAt: number) => {
    if (snapping()) snapSpring(spring, goal);
    else queueSpring(spring, goal, startAt);
  };
  const aimFolds = (now: number, delayOf: (index: number) => number) =>
    fold.forEach((spring, i) => aim(spring, foldGoal(), now + delayOf(i)));

  return {
    get folded() {
      return isFolded;
    },
    setFront(next, now) {
      depths = depths.map((_, i) => stackDepth(i, next));
      depth.forEach((spring, i) => {
        if (isFolded && !snapping()) queueSpring(spring, depths[i], now);
        else snapSpring(spring, depths[i]);
      });
    },
    setFolded(next, now) {
      if (next === isFolded) return;
      titleHover = false;
      stackHover = false;
      isFolded = next;
      // Folding sets the front card off first; unfolding goes down the list.
      aimFolds(now, (i) => (next ? depths[i] : i) * FOLD_STAGGER_MS);
      aim(peek, peekGoal(), now);
    },
    setTitleHover(on, now) {
      if (on === titleHover) return;
      titleHover = on;
      if (!isFolded) aimFolds(now, () => 0);
    },
    setStackHover(on, now) {
      if (on === stackHover) return;
      stackHover = on;
      aim(peek, peekGoal(), now);
    },
    step(now, dt) {
      frames += 1;
      const h = Math.min(FOLD_MAX_DT, Math.max(0, dt));
      let moving = false;
      for (const spring of fold) moving = springStep(spring, now, h, navSpring, -0.1, 1.08) || moving;
      for (const spring of depth) moving = springStep(spring, now, h, navSpring, -1, count) || moving;
      moving = springStep(peek, now, h, navSpring, -0.2, 1.2) || moving;
      return moving;
    },
    rows: () => fold.map((spring, i) => ({ fold: spring.at, depth: depth[i].at })),
    peek: () => peek.at,
  };
}
