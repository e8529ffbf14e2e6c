import { describe, expect, it } from "vitest";
import { frameCount, pixelGrid, stepPixel, type Pixel } from "./pixel-grid";

function pixel(patch: Partial<Pixel> = {}): Pixel {
  return { x: 0, y: 0, color: "#fff", max: 2, step: 0.1, delay: 0, size: 0, waited: 0, shimmering: false, direction: -1, ...patch };
}

describe("pixel grid", () => {
  it("spaces squares 6 design pixels apart in canvas pixels and delays them by distance from the centre", () => {
    const grid = pixelGrid(24, 12, 2, ["#a", "#b"], () => 0.5);
    expect(grid.map((p) => [p.x, p.y])).toEqual([
      [0, 0],
      [12, 0],
    ]);
    expect(grid[1].delay).toBeCloseTo(Math.hypot(0, 6) * 0.9);
    expect(grid[0].delay).toBeCloseTo(Math.hypot(12, 6) * 0.9);
    expect(grid[0].max).toBeCloseTo((0.6 + 0.7) * 2);
    expect(grid[0].step).toBeCloseTo((0.05 + 0.06) * 2);
    expect(grid[0].color).toBe("#b");
  });

  it("caps the frame count at 3 frames", () => {
    expect(frameCount(1000 / 60)).toBeCloseTo(1);
    expect(frameCount(500)).toBe(3);
  });

  it("waits out the delay, grows by two steps a frame, then shimmers between 40 % and the largest size", () => {
    const square = pixel({ delay: 20 });
    expect(stepPixel(square, true, 1)).toBe(true);
    expect(square.size).toBe(0);
    stepPixel(square, true, 1);
    stepPixel(square, true, 1);
    expect(square.size).toBeCloseTo(0.2);
    for (let i = 0; i < 10; i++) stepPixel(square, true, 1);
    expect(square.size).toBe(2);
    expect(square.shimmering).toBe(true);
    const sizes: number[] = [];
    for (let i = 0; i < 60; i++) {
      stepPixel(square, true, 1);
      sizes.push(square.size);
    }
    expect(Math.min(...sizes)).toBeCloseTo(0.8);
    expect(Math.max(...sizes)).toBeCloseTo(2);
    expect(sizes[1] - sizes[0]).toBeCloseTo(-0.05);
  });

  it("shrinks by 1.6 steps a frame without the hover and then rests", () => {
    const square = pixel({ size: 0.5, shimmering: true, waited: 5 });
    stepPixel(square, false, 2);
    expect(square.size).toBeCloseTo(0.18);
    stepPixel(square, false, 2);
    expect(square.size).toBe(0);
    expect(stepPixel(square, false, 1)).toBe(false);
  });
});
