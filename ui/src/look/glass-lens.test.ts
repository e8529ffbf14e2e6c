import { describe, expect, it } from "vitest";
import { lensMap, lensSupported } from "./glass-lens";

function pixel(map: Uint8ClampedArray, width: number, x: number, y: number) {
  return Array.from(map.slice((y * width + x) * 4, (y * width + x) * 4 + 4));
}

describe("the glass lens", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0", false, true],
    ["Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0", true, false],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari", false, false],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", false, false],
  ])("is built for %s (nolens %s): %s", (agent, noLens, built) => {
    expect(lensSupported(agent, noLens)).toBe(built);
  });

  it("pushes outwards at the edges and leaves the middle alone", () => {
    const map = lensMap(40, 26, 13, 11);
    expect(map).toHaveLength(40 * 26 * 4);
    // deep inside: no displacement
    expect(pixel(map, 40, 20, 13)).toEqual([128, 128, 128, 255]);
    // left edge, middle row: red up (points left), green almost neutral (the thumb is a capsule)
    const left = pixel(map, 40, 0, 13);
    expect(left[0]).toBeGreaterThan(230);
    expect(Math.abs(left[1]! - 128)).toBeLessThan(8);
    // top edge, middle column: green up (points up)
    const top = pixel(map, 40, 20, 0);
    expect(top[0]).toBe(128);
    expect(top[1]).toBeGreaterThan(200);
    // the right edge mirrors the left
    const right = pixel(map, 40, 39, 13);
    expect(right[0]).toBe(256 - left[0]!);
  });

  it("fades with depth", () => {
    const map = lensMap(100, 60, 14, 20);
    const strengths = [0, 5, 10, 15, 19, 25].map((x) => pixel(map, 100, x, 30)[0]! - 128);
    for (let i = 1; i < strengths.length; i += 1) expect(strengths[i]).toBeLessThanOrEqual(strengths[i - 1]!);
    expect(strengths.at(-1)).toBe(0);
  });
});
