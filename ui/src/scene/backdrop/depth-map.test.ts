import { describe, expect, it } from "vitest";
import { depthFromPixels, depthMapSize } from "./depth-map";

const { width, height } = depthMapSize;

/** A map-sized picture painted by a function of the normalised pixel centre. */
function picture(paint: (x: number, y: number) => [number, number, number]): Uint8ClampedArray {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const [r, g, b] = paint((px + 0.5) / width, (py + 0.5) / height);
      data.set([r, g, b, 255], (py * width + px) * 4);
    }
  }
  return data;
}

/** Depth and leaf weight (0..255) at a spot given in 0..1 picture coordinates. */
function at(map: ReturnType<typeof depthFromPixels>, x: number, y: number) {
  const i = (Math.floor(y * height) * width + Math.floor(x * width)) * 4;
  return { depth: map.data[i]!, leaf: map.data[i + 1]!, blue: map.data[i + 2]!, alpha: map.data[i + 3]! };
}

describe("depthMap", () => {
  const grey = depthFromPixels(picture(() => [120, 120, 120]), width, height);
  const green = depthFromPixels(picture(() => [10, 200, 10]), width, height);

  it("is a 240 x 144 RGBA map", () => {
    expect(grey.data.length).toBe(240 * 144 * 4);
    expect(at(grey, 0.5, 0.5)).toMatchObject({ blue: 0, alpha: 255 });
  });

  it.each([
    // spot, depth of a plain grey picture (the room recedes, the floor comes closer)
    [0.1, 0.4, (0.14 + 0.1 * 0.4) * 255],
    [0.1, 0.9, (0.34 + (0.24 / 0.34) * 0.42) * 255],
  ])("grey picture at (%f, %f)", (x, y, depth) => {
    expect(Math.abs(at(grey, x, y).depth - depth)).toBeLessThanOrEqual(1.5);
    expect(at(grey, x, y).leaf).toBe(0);
  });

  it("brings the fox forward", () => {
    expect(at(grey, 0.393, 0.717).depth - at(grey, 0.1, 0.717).depth).toBeGreaterThan(0.08 * 255);
  });

  it.each([
    // leafy spot, depth, leaf weight
    ["top band", 0.3, 0.1, 0.9 * 255, 0.9 * 255],
    ["right foreground", 0.85, 0.7, 255, 255],
    ["wall", 0.3, 0.45, 0.26 * 255, 0.5 * 255],
  ])("leaves in the %s", (_name, x, y, depth, leaf) => {
    const spot = at(green, x, y);
    expect(Math.abs(spot.depth - depth)).toBeLessThanOrEqual(1.5);
    expect(Math.abs(spot.leaf - leaf)).toBeLessThanOrEqual(1);
  });

  it("counts only clearly green pixels as leaves", () => {
    const olive = depthFromPixels(picture(() => [170, 175, 60]), width, height);
    expect(at(olive, 0.3, 0.1).leaf).toBe(0);
  });

  it("blurs a sharp edge into a ramp, averaging only inside the map", () => {
    // Leaves on the left half only: the depth steps at x = 0.5 before the blur.
    const half = depthFromPixels(picture((x) => (x < 0.5 ? [0, 220, 0] : [100, 100, 100])), width, height);
    const row = 0.45;
    const edge = Math.floor(0.5 * width);
    const depthAt = (px: number) => half.data[(Math.floor(row * height) * width + px) * 4]!;
    const ramp = [edge - 3, edge - 1, edge, edge + 2].map(depthAt);
    for (let i = 1; i < ramp.length; i++) expect(ramp[i]!).toBeLessThan(ramp[i - 1]!);
    // The map's own border is not darkened by outside pixels.
    expect(depthAt(0)).toBe(depthAt(10));
  });
});
