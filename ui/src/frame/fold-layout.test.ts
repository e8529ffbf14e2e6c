import { describe, expect, it } from "vitest";
import { layoutGroup, stackDepth } from "./fold-layout";
import { createFoldMotion } from "./fold-motion";

const depthsFor = (count: number, front: number) => Array.from({ length: count }, (_, i) => stackDepth(i, front));

describe("folded group layout", () => {
  it("puts the front entry first and the others after it in list order", () => {
    expect(depthsFor(5, 2)).toEqual([1, 2, 0, 3, 4]);
    expect(depthsFor(5, 0)).toEqual([0, 1, 2, 3, 4]);
    expect(depthsFor(3, 2)).toEqual([1, 2, 0]);
  });

  it("leaves an unfolded group in its own places with no height and no badge", () => {
    const layout = layoutGroup(depthsFor(3, 1).map((depth) => ({ fold: 0, depth })), 0);
    expect(layout.rows.every((row) => !row.moved && row.clipTop === 0)).toBe(true);
    expect(layout.height).toBeNull();
    expect(layout.badge).toBe(0);
  });

  it("stacks a fully folded group behind the front card", () => {
    const layout = layoutGroup(depthsFor(5, 2).map((depth) => ({ fold: 1, depth })), 0);
    const table = layout.rows.map((row) => [
      row.shift,
      +row.scale.toFixed(3),
      +row.lower.toFixed(3),
      +row.upper.toFixed(3),
      row.zIndex,
      +row.opacity.toFixed(3),
      row.content,
      +row.clipTop.toFixed(3),
    ]);
    expect(table).toEqual([
      // shift, scale, lower, upper, z, opacity, content, clip
      [6, 0.94, 51, 8.7, 49, 0.82, 0, 38.617],
      [-33, 0.88, 57, 17.4, 48, 0.64, 0, 38.182],
      [-90, 1, 45, 0, 50, 1, 1, 0],
      [-123, 0.88, 57, 17.4, 47, 0, 0, 45],
      [-168, 0.88, 57, 17.4, 46, 0, 0, 45],
    ]);
    expect(layout.height).toBe(57);
    expect(layout.badge).toBe(1);
  });

  it("spreads the cards while peeking and blends half-way values", () => {
    const layout = layoutGroup(depthsFor(5, 2).map((depth) => ({ fold: 0.5, depth })), 1);
    const row = layout.rows[1];
    expect(row.shift).toBeCloseTo(-12.5);
    expect(row.scale).toBeCloseTo(0.94);
    expect(row.lower).toBeCloseTo(77.5);
    expect(row.opacity).toBeCloseTo(0.82);
    expect(row.content).toBeCloseTo(0.5);
    expect(row.card).toBe(0.5);
    // The group's height counts the resting spacing, not the peek.
    expect(layout.height).toBeCloseTo(141);
    expect(layout.badge).toBeCloseTo(0.25);
  });

  it("shows the badge by the least folded row, clamped", () => {
    const rows = [
      { fold: 1.08, depth: 0 },
      { fold: 0.8, depth: 1 },
      { fold: 1, depth: 2 },
    ];
    expect(layoutGroup(rows, 0).badge).toBeCloseTo(0.64);
  });
});

function runUntilRest(motion: ReturnType<typeof createFoldMotion>, from: number): number {
  let now = from;
  for (let frame = 0; frame < 600; frame++) {
    now += 16;
    if (!motion.step(now, 0.016)) return now;
  }
  throw new Error("the springs never rested");
}

describe("fold springs", () => {
  it("snaps during the first two frames and in still mode", () => {
    const early = createFoldMotion(5, 2, false, false);
    early.setFolded(true, 0);
    expect(early.rows().map((row) => row.fold)).toEqual([1, 1, 1, 1, 1]);

    const still = createFoldMotion(5, 2, false, true);
    still.step(16, 0.016);
    still.step(32, 0.016);
    still.step(48, 0.016);
    still.setFolded(true, 48);
    still.setFront(1, 48);
    expect(still.rows()).toEqual([
      { fold: 1, depth: 1 },
      { fold: 1, depth: 0 },
      { fold: 1, depth: 2 },
      { fold: 1, depth: 3 },
      { fold: 1, depth: 4 },
    ]);
  });

  it("folds the front card first, the others 24 ms apart by depth", () => {
    const motion = createFoldMotion(5, 2, false, false);
    motion.step(16, 0.016);
    motion.step(32, 0.016);
    motion.setFolded(true, 32);
    motion.step(62, 0.03);
    const started = motion.rows().map((row) => row.fold > 0);
    // depths [1, 2, 0, 3, 4]: at 30 ms the rows with delays 0 and 24 ms have set off.
    expect(started).toEqual([true, false, true, false, false]);
    runUntilRest(motion, 62);
    expect(motion.rows().map((row) => row.fold)).toEqual([1, 1, 1, 1, 1]);
  });

  it("brings a new front card forward with a spring while folded, with the +4 badge", () => {
    // The "nav.tesk" group with "servers" (row 2) shown, folded, then "configs" (row 1).
    const motion = createFoldMotion(5, 2, false, false);
    motion.step(16, 0.016);
    motion.step(32, 0.016);
    motion.setFolded(true, 32);
    let now = runUntilRest(motion, 32);
    let layout = layoutGroup(motion.rows(), motion.peek());
    expect(layout.rows[2]).toMatchObject({ zIndex: 50, content: 1 });

    motion.setFront(1, now);
    now += 16;
    expect(motion.step(now, 0.016)).toBe(true);
    const moving = motion.rows()[1].depth;
    expect(moving).toBeGreaterThan(0);
    expect(moving).toBeLessThan(2);

    runUntilRest(motion, now);
    layout = layoutGroup(motion.rows(), motion.peek());
    expect(motion.rows().map((row) => row.depth)).toEqual([1, 0, 2, 3, 4]);
    expect(layout.rows[1]).toMatchObject({ zIndex: 50, content: 1, clipTop: 0 });
    expect(layout.rows[2].content).toBe(0);
    expect(layout.badge).toBe(1);
  });

  it("snaps the depths of an unfolded group and hints at folding on a title hover", () => {
    const motion = createFoldMotion(3, 0, false, false);
    motion.step(16, 0.016);
    motion.step(32, 0.016);
    motion.setFront(2, 32);
    expect(motion.rows().map((row) => row.depth)).toEqual([1, 2, 0]);
    motion.setTitleHover(true, 32);
    runUntilRest(motion, 32);
    expect(motion.rows().map((row) => row.fold)).toEqual([0.05, 0.05, 0.05]);
    motion.setFolded(true, 2000);
    motion.setStackHover(true, 2000);
    runUntilRest(motion, 2000);
    expect(motion.peek()).toBe(1);
  });
});
