// The folding screen of the fold control: how far each leaf is folded, the
// order in which the leaves set off, and how a leaf looks at a fold amount.

import { newSpring, queueSpring, snapSpring, springStep, type Spring } from "../../look/spring";

export const LEAF_GAP = 8;
const FOLD_STAGGER_MS = 46;
const HINT_STAGGER_MS = 18;
const MAX_DT = 0.034;

/** The fold target: 1 folded, 0 open; hovering the tab hints at the other state. */
export function foldTarget(folded: boolean, hover: boolean): number {
  if (hover) return folded ? 0.88 : 0.07;
  return folded ? 1 : 0;
}

export interface LeafLook {
  width: number;
  gap: number;
  /** Degrees about the leaf's hinge. */
  angle: number;
  opacity: number;
  crease: number;
}

/** A leaf of face width `face` at fold amount `amount`. */
export function leafLook(amount: number, face: number): LeafLook {
  if (amount === 0) return { width: LEAF_GAP + face, gap: LEAF_GAP, angle: 0, opacity: 1, crease: 0 };
  const theta = (amount * Math.PI) / 2;
  const k = Math.max(0, Math.cos(theta));
  return {
    width: (LEAF_GAP + face) * k,
    gap: LEAF_GAP * k,
    angle: amount * 90,
    opacity: Math.min(1, Math.max(0, (1 - amount) / 0.22)),
    crease: Math.round(Math.abs(Math.sin(theta)) * 1000) / 1000,
  };
}

/** Whether the row is too narrow for the open control (by more than half a pixel). */
export function isCramped(row: number, tab: number, leaves: readonly number[], others: number): boolean {
  const need = tab + leaves.reduce((sum, leaf) => sum + LEAF_GAP + leaf, 0);
  return need + others > row + 0.5;
}

export class LeafSprings {
  private springs: Spring[] = [];
  private last: number | null = null;

  constructor(count: number, folded: boolean) {
    this.resize(count, folded);
  }

  resize(count: number, folded: boolean): void {
    while (this.springs.length < count) this.springs.push(newSpring(folded ? 1 : 0));
    this.springs.length = count;
  }

  /** Hands the target out leaf after leaf: folding starts with the last, unfolding with the first. */
  aim(target: number, now: number, hint: boolean): void {
    const gap = hint ? HINT_STAGGER_MS : FOLD_STAGGER_MS;
    const folding = target >= 0.5;
    this.springs.forEach((spring, index) => {
      const order = folding ? this.springs.length - 1 - index : index;
      queueSpring(spring, target, now + order * gap);
    });
  }

  jump(target: number): void {
    for (const spring of this.springs) snapSpring(spring, target);
    this.last = null;
  }

  /** Steps to `now` (ms); true while any leaf moves. */
  step(now: number): boolean {
    const dt = this.last === null ? 0 : Math.min(MAX_DT, (now - this.last) / 1000);
    this.last = now;
    let moving = false;
    for (const spring of this.springs) if (springStep(spring, now, dt)) moving = true;
    if (!moving) this.last = null;
    return moving;
  }

  amounts(): number[] {
    return this.springs.map((spring) => spring.at);
  }
}
