import { expect, it } from "vitest";
import { hasElytraArt } from "./elytra-art";

/** A 64·k × 32·k cape filled with one colour, with `marks` wing-area texels painted in another. */
function cape(k: number, marks: number, options: { clearBackground?: boolean; markColour?: number[] } = {}) {
  const width = 64 * k;
  const data = new Uint8Array(width * 32 * k * 4);
  const background = options.clearBackground ? [0, 0, 0, 0] : [90, 90, 90, 255];
  for (let at = 0; at < data.length; at += 4) data.set(background, at);
  let painted = 0;
  for (let y = 2 * k; y < 22 * k && painted < marks; y++) {
    for (let x = 24 * k; x < 34 * k && painted < marks; x++, painted++) {
      data.set(options.markColour ?? [200, 40, 40, 255], (y * width + x) * 4);
    }
  }
  return { width, height: 32 * k, data };
}

it.each([
  { name: "a plain cape", k: 1, marks: 0, art: false },
  { name: "seven marks", k: 1, marks: 7, art: false },
  { name: "eight marks", k: 1, marks: 8, art: true },
  { name: "a wide cape needs 8 k² marks", k: 4, marks: 127, art: false },
  { name: "a wide cape with enough", k: 4, marks: 128, art: true },
  { name: "a near colour is no art", k: 1, marks: 50, art: false, markColour: [98, 98, 98, 255] },
  { name: "any opaque mark on a clear background", k: 1, marks: 8, art: true, clearBackground: true },
])("$name: elytra art $art", ({ k, marks, art, ...options }) => {
  expect(hasElytraArt(cape(k, marks, options))).toBe(art);
});
