// The design tokens, the custom properties of the root element. The dark ink
// family is the default; the light family ("light", "ocean", "sakura")
// overrides a few of them. The style sheet holds the same values.

/** The tokens as the dark ink family has them (per-theme `--g` and `--sheet` live in the theme table). */
export const darkTokens: Readonly<Record<string, string>> = {
  "--font": 'TeskSans, "Microsoft YaHei UI", "PingFang SC", system-ui, sans-serif',
  "--mono": '"Cascadia Mono", Consolas, TeskMono, "Microsoft YaHei UI", monospace',
  "--accent": "#5fe08f",
  "--accent-ink": "#03200e",
  "--mint": "#8fe9b0",
  "--accent-rgb": "95 224 143",
  "--warn": "#ffd27a",
  "--danger": "#ff9a90",
  "--ink": "#f2f7f3",
  "--ink-2": "rgb(236 243 238 / .78)",
  "--ink-3": "rgb(236 243 238 / .54)",
  "--ink-4": "rgb(236 243 238 / .34)",
  "--sep": "rgb(255 255 255 / .09)",
  "--hover": "rgb(255 255 255 / .07)",
  "--fill": "rgb(255 255 255 / .07)",
  "--rim": "255 255 255",
  "--ga": ".58",
  "--glass": "rgb(var(--g) / var(--ga))",
  "--spring": "ease-out",
  "--spring-d": ".45s",
  "--soft": "ease-out",
  "--soft-d": ".6s",
  "--corner": "14px",
  "--studio-d": "1s",
  "--studio-e": "cubic-bezier(.2, .78, .2, 1)",
  "--studio-side": "438px",
  "--rail-narrow": "58px",
  "--rail-wide": "138px",
  "--studio-rail": "calc(var(--rail-wide) + 28px)",
};

/** What the light ink family changes. */
export const lightTokens: Readonly<Record<string, string>> = {
  "--mint": "#0f7a42",
  "--warn": "#94600a",
  "--danger": "#c43a2e",
  "--ink": "#10170f",
  "--ink-2": "rgb(16 23 15 / .78)",
  "--ink-3": "rgb(16 23 15 / .58)",
  "--ink-4": "rgb(16 23 15 / .38)",
  "--sep": "rgb(0 0 0 / .1)",
  "--hover": "rgb(0 0 0 / .05)",
  "--fill": "rgb(255 255 255 / .34)",
};

/** The action rail's wide width on Chinese pages, whose labels are shorter. */
export const chineseRailWide = "112px";

/** The tokens the cape accent replaces on the root element's inline style. */
export const accentTokenNames = ["--accent", "--accent-ink", "--mint", "--accent-rgb"] as const;
