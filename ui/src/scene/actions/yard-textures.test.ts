import { describe, expect, it } from "vitest";
import { atlasLayout, atlasUv, chest, faceSizes, hex, metal, mulberry32, paintAtlas, wheel } from "./yard-textures";

function pixel(atlas: ReturnType<typeof paintAtlas>, face: number, x: number, y: number): number[] {
  const at = (y * atlas.width + atlas.faces[face]!.x + x) * 4;
  return Array.from(atlas.data.slice(at, at + 4));
}

function rgb(code: string, light = 1): number[] {
  const c = hex(code);
  return Array.from(Uint8ClampedArray.from([c.r * light, c.g * light, c.b * light, 255]));
}

describe("yard textures", () => {
  it("draws the same noise from the same seed", () => {
    const a = mulberry32(11);
    const b = mulberry32(11);
    const first = Array.from({ length: 50 }, () => a());
    expect(first).toEqual(Array.from({ length: 50 }, () => b()));
    expect(first.every((v) => v >= 0 && v < 1)).toBe(true);
    expect(mulberry32(12)()).not.toBe(first[0]);
  });

  it("lays six faces side by side with one-pixel gaps", () => {
    const layout = atlasLayout(faceSizes(2, 1, 16));
    expect(layout.faces.map((f) => [f.x, f.width, f.height])).toEqual([
      [0, 16, 1],
      [17, 16, 1],
      [34, 2, 16],
      [37, 2, 16],
      [40, 2, 1],
      [43, 2, 1],
    ]);
    expect([layout.width, layout.height]).toEqual([45, 16]);
    expect(atlasUv(1, 0, layout.faces[2]!, layout)).toEqual([36 / 45, 0]);
    expect(atlasUv(0, 1, layout.faces[0]!, layout)).toEqual([0, 1]);
    expect(atlasUv(1, 0, layout.faces[0]!, layout)).toEqual([16 / 45, 1 - 1 / 16]);
  });

  it("shades each face by its light and leaves unshaded atlases alone", () => {
    const shaded = paintAtlas(faceSizes(20, 8, 1), metal);
    const flat = paintAtlas(faceSizes(20, 8, 1), metal, false);
    // Edges are plain colour, so the light shows directly on them.
    expect(pixel(shaded, 2, 0, 0)).toEqual(rgb("#555b62"));
    expect(pixel(shaded, 3, 0, 0)).toEqual(rgb("#555b62", 0.55));
    expect(pixel(shaded, 4, 5, 0)).toEqual(rgb("#555b62", 0.9));
    expect(pixel(flat, 3, 0, 0)).toEqual(rgb("#555b62"));
  });

  it("puts rivets only on metal faces of at least 6 x 6", () => {
    const wall = paintAtlas(faceSizes(20, 8, 1), metal, false);
    expect(pixel(wall, 4, 2, 2)).toEqual(rgb("#c6cbd0"));
    expect(pixel(wall, 4, 17, 5)).toEqual(rgb("#c6cbd0"));
    expect(pixel(wall, 0, 0, 2)).not.toEqual(rgb("#c6cbd0"));
  });

  it("shows the chest's dark inside two pixels in from its top face's edge", () => {
    const atlas = paintAtlas(faceSizes(14, 9, 12), chest, false);
    const dark = ["#24150a", "#1a0f06", "#2e1c0d"].map((c) => rgb(c));
    expect(dark).toContainEqual(pixel(atlas, 2, 2, 2));
    expect(dark).toContainEqual(pixel(atlas, 2, 11, 9));
    expect(dark).not.toContainEqual(pixel(atlas, 2, 1, 5));
    expect(dark).not.toContainEqual(pixel(atlas, 4, 5, 5));
  });

  it("gives wheels a hub and spokes on their round faces only", () => {
    const atlas = paintAtlas(faceSizes(4, 4, 1), wheel, false);
    expect(pixel(atlas, 4, 1, 1)).toEqual(rgb("#a2a8ae"));
    expect(pixel(atlas, 5, 2, 0)).toEqual(rgb("#5c6268"));
    expect(pixel(atlas, 4, 0, 0)).toEqual(rgb("#272b30"));
    expect(pixel(atlas, 2, 1, 0)).toEqual(rgb("#272b30"));
  });
});
