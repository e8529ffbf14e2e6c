import { describe, expect, it } from "vitest";
import { coveredAfterMs, planPixelSwap, squareShare } from "./pixel-swap";

const noJitter = () => 0.5;

describe("planPixelSwap", () => {
  it("covers the surface with a grid of squares at least 18 px wide", () => {
    const plan = planPixelSwap(1500, 900, 0, 450, [16, 25, 20], noJitter);
    expect(plan.size).toBe(35); // round(900 / 26)
    expect(plan.squares).toHaveLength(Math.ceil(1500 / 35) * Math.ceil(900 / 35));
    expect(planPixelSwap(300, 200, 0, 0, [0, 0, 0]).size).toBe(18);
  });

  it("spreads from the clicked point: from the left edge the wave runs to the right", () => {
    const plan = planPixelSwap(1500, 900, 0, 450, [16, 25, 20], () => 0);
    const first = plan.squares.reduce((a, b) => (b.start < a.start ? b : a));
    const last = plan.squares.reduce((a, b) => (b.start > a.start ? b : a));
    expect(first.cx).toBe(17.5);
    expect(last.cx).toBeGreaterThan(1450);
    expect(last.start).toBeLessThanOrEqual(420);
    // along a row the start times only grow
    const row = plan.squares.filter((s) => s.cy === first.cy).map((s) => s.start);
    expect([...row].sort((a, b) => a - b)).toEqual(row);
  });

  it("colours each square near the theme's glass colour, lifted by 6 and capped at 255", () => {
    expect(planPixelSwap(100, 100, 0, 0, [16, 25, 20], noJitter).squares[0]!.colour).toBe("rgb(22 31 26)");
    const lows = planPixelSwap(100, 100, 0, 0, [255, 205, 196], () => 0).squares[0]!.colour;
    expect(lows).toBe("rgb(236 191 182)"); // x 0.9 + 6
    const highs = planPixelSwap(100, 100, 0, 0, [255, 205, 196], () => 0.999999).squares[0]!.colour;
    expect(highs).toBe("rgb(255 231 222)"); // x 1.1 + 6, red capped
  });

  it("has grown every square by 650 ms and shrinks them in the same order", () => {
    expect(coveredAfterMs).toBe(650);
    const square = { cx: 0, cy: 0, start: 560, colour: "" };
    expect(squareShare(square, 560, false)).toBe(0);
    expect(squareShare(square, 605, false)).toBe(0.5);
    expect(squareShare(square, 650, false)).toBe(1);
    expect(squareShare(square, 560, true)).toBe(1);
    expect(squareShare(square, 670, true)).toBe(0);
  });
});
