// The seven colour themes: the glass base colour (also the colour of the
// theme-change squares), the sheet background, the ink family and the
// backdrop's tint and page dim. The style sheet carries the same values as
// custom properties; these tables are what scripts read.

import type { ThemeName } from "../state/themes";

export type InkFamily = "dark" | "light";

export interface ThemeLook {
  name: ThemeName;
  /** The glass base colour `--g` as three 0..255 components. */
  glass: readonly [number, number, number];
  /** The sheet background `--sheet`. */
  sheet: string;
  ink: InkFamily;
  /** The backdrop's tint colour (0..1 components) and its alpha. */
  backdropTint: { r: number; g: number; b: number; a: number };
  /** How far the backdrop dims behind pages other than home. */
  pageDim: number;
}

export const themeLooks: readonly ThemeLook[] = [
  look("dark", [16, 25, 20], "rgb(21 31 26 / .78)", "dark", [0.04, 0.06, 0.05, 0], 0.46),
  look("light", [250, 252, 250], "rgb(248 250 248 / .76)", "light", [1, 1, 1, 0.05], 0.86),
  look("blue", [18, 24, 40], "rgb(22 28 44 / .8)", "dark", [0.05, 0.09, 0.2, 0.1], 0.44),
  look("midnight", [40, 46, 53], "rgb(44 50 58 / .82)", "dark", [0.13, 0.15, 0.18, 0.08], 0.42),
  look("purple", [38, 15, 64], "rgb(40 18 68 / .82)", "dark", [0.16, 0.05, 0.3, 0.12], 0.44),
  look("ocean", [203, 224, 255], "rgb(214 231 255 / .78)", "light", [0.62, 0.78, 1, 0.1], 0.82),
  look("sakura", [255, 205, 196], "rgb(255 219 211 / .78)", "light", [1, 0.72, 0.66, 0.1], 0.84),
];

function look(
  name: ThemeName,
  glass: [number, number, number],
  sheet: string,
  ink: InkFamily,
  [r, g, b, a]: [number, number, number, number],
  pageDim: number,
): ThemeLook {
  return { name, glass, sheet, ink, backdropTint: { r, g, b, a }, pageDim };
}

/** The look of a theme by name; an unknown name gets the first theme, "dark". */
export function themeLook(name: string): ThemeLook {
  return themeLooks.find((theme) => theme.name === name) ?? themeLooks[0]!;
}
