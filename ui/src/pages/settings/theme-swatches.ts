// The theme buttons' colours: each theme's swatch, the shimmer colours drawn
// over it on hover, and the glare position under the pointer.

import { themeNames, type ThemeName } from "../../state";

type Rgb = readonly [number, number, number];

export const themeSwatches: Readonly<Record<ThemeName, Rgb>> = {
  dark: [19, 19, 20],
  light: [254, 254, 254],
  blue: [22, 28, 41],
  midnight: [47, 54, 61],
  purple: [44, 14, 72],
  ocean: [203, 224, 255],
  sakura: [255, 191, 178],
};

export const themeOrder: readonly ThemeName[] = themeNames;

export function rgbText([r, g, b]: Rgb): string {
  return `rgb(${r} ${g} ${b})`;
}

/** The shimmer colours of a theme button: white, its swatch lightened 55 % towards white, and mint. */
export function shimmerColors(swatch: Rgb): string[] {
  const lighter = swatch.map((c) => Math.round(c + (255 - c) * 0.55)) as unknown as Rgb;
  return ["#ffffff", rgbText(lighter), "#8fe9b0"];
}

/** The pointer's place over a box relative to its centre, each side from -0.5 to 0.5, three decimals. */
export function glareAt(x: number, y: number, box: { left: number; top: number; width: number; height: number }): [string, string] {
  const part = (offset: number, size: number) => (size > 0 ? Math.min(Math.max(offset / size - 0.5, -0.5), 0.5) : 0).toFixed(3);
  return [part(x - box.left, box.width), part(y - box.top, box.height)];
}
