import { describe, expect, it } from "vitest";
import { capeOrder, CueMemory, elytraLevels, erosionRows, frameAt, swapStep } from "./timing";

describe("frameAt", () => {
  it.each([
    [[10, 20], 0, 0],
    [[10, 20], 99, 0],
    [[10, 20], 100, 1],
    [[10, 20], 299, 1],
    [[10, 20], 300, 0],
    [[10, 20], 1350, 1],
    [[0, 0], 500, 0],
    [[5], 40, 0],
  ])("delays %j at %i ms show frame %i", (delays, elapsed, frame) => {
    expect(frameAt(delays, elapsed)).toBe(frame);
  });
});

describe("capeOrder", () => {
  it("burns from the hem up: shoulder rows order higher on average than hem rows", () => {
    const rowMean = (row: number) => {
      let sum = 0;
      for (let column = 0; column < 10; column++) sum += capeOrder((column + 1.5) / 64, 1 - (row + 0.5) / 32);
      return sum / 10;
    };
    expect(rowMean(1)).toBeGreaterThan(rowMean(8));
    expect(rowMean(8)).toBeGreaterThan(rowMean(16));
    for (let row = 0; row < 32; row++) for (let column = 0; column < 64; column++) {
      const order = capeOrder((column + 0.5) / 64, 1 - (row + 0.5) / 32);
      expect(order >= 0 && order <= 1).toBe(true);
    }
  });
});

describe("the elytra routine", () => {
  it.each([
    [0, { cape: 0, wings: 1 }],
    [0.7, { cape: 0, wings: 1 }],
    [1.45, { cape: 1, wings: 1 - 0.5 / 0.75 }],
    [3, { cape: 1, wings: 0 }],
    [6.2, { cape: 1 - 0.25 / 0.75, wings: 1 - (1 - 0.4 / 0.75) }],
    [7.9, { cape: 0, wings: 1 }],
  ])("at %f s the levels are %j", (u, levels) => {
    const got = elytraLevels(u);
    expect(got.cape).toBeCloseTo(levels.cape, 6);
    expect(got.wings).toBeCloseTo(levels.wings, 6);
  });

  it("swaps over 0.32 s, at once in still mode", () => {
    let level = 0;
    let frames = 0;
    while (level < 1) {
      level = swapStep(level, 1, 1 / 60, false);
      frames++;
    }
    expect(frames).toBe(Math.ceil(0.32 * 60));
    expect(swapStep(1, 0, 0.001, true)).toBe(0);
  });

  it("fires each cue once per cycle, even when a slow frame skips its moment", () => {
    const memory = new CueMemory();
    const kinds = (effects: ReturnType<CueMemory["due"]>) => effects.map((effect) => effect.kind);
    expect(kinds(memory.due("elytra", 0, 0.1))).toEqual(["edge"]);
    expect(memory.due("elytra", 0, 0.2)).toEqual([]);
    expect(kinds(memory.due("elytra", 0, 6.9))).toEqual(["burst", "kick", "burst", "kick"]);
    expect(memory.due("elytra", 0, 7.5)).toEqual([]);
    expect(kinds(memory.due("elytra", 1, 0.8))).toEqual(["edge", "burst", "kick"]);
    expect(kinds(memory.due("flaunt", 1, 3.6))).toEqual(["burst"]);
  });
});

it.each([
  [0.05, [12, 17]],
  [0.5, [5, 10]],
  [0.85, [-3, 2]],
])("erosion at %f throws bits from rows %j", (level, rows) => {
  expect(erosionRows(level)).toEqual(rows);
});
