// Themes and the glass strength, as the root element shows them.

export const themeNames = ["dark", "light", "blue", "midnight", "purple", "ocean", "sakura"] as const;

export type ThemeName = (typeof themeNames)[number];

/** The theme name: the preview's forced tint, else the entry at `themeId`, else "dark". */
export function tintOf(themeId: number, forced: string | null): string {
  if (forced) return forced;
  return themeNames[themeId] ?? "dark";
}

/** The glass alpha "--ga": min(0.12 + 0.66 x strength / 100, 0.95), with three decimals. */
export function glassAlpha(glassStrength: number): string {
  return Math.min(0.12 + (0.66 * glassStrength) / 100, 0.95).toFixed(3);
}
