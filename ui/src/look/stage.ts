// The page is laid out once on a 1500 x 900 design stage and scaled to the
// window with one transform: the smaller window dimension shows exactly the
// design's width or height and the other one gets more design pixels.

export const designWidth = 1500;
export const designHeight = 900;

/** Where the avatar stands on the design stage; the backdrop is aligned on the same point. */
export const footPoint = { x: 1126, y: 655 } as const;

/** The avatar grows with the stage's longer direction, but by no more than this. */
export const avatarGrowthLimit = 1.15;

export interface StageFit {
  /** Window pixels per design pixel. */
  fit: number;
  /** The stage size in design pixels; one of them is exactly the design's. */
  width: number;
  height: number;
  /** How much larger than the design the stage is in its longer direction (at least 1). */
  cover: number;
}

export function stageFit(windowWidth: number, windowHeight: number): StageFit {
  const fit = Math.min(windowWidth / designWidth, windowHeight / designHeight);
  const width = windowWidth / fit;
  const height = windowHeight / fit;
  const cover = Math.max(width / designWidth, height / designHeight);
  return { fit, width, height, cover };
}

/** The scale of the avatar, its shadow and its hit area around the foot point. */
export function avatarScale(cover: number): number {
  return Math.min(cover, avatarGrowthLimit);
}

/** Writes the stage variables the style sheet scales the stage with. */
export function applyStageFit(root: HTMLElement, stage: StageFit): void {
  root.style.setProperty("--fit", String(stage.fit));
  root.style.setProperty("--cover", String(stage.cover));
  root.style.setProperty("--stage-w", `${stage.width}px`);
  root.style.setProperty("--stage-h", `${stage.height}px`);
}

/** The stage scale as code sees it: an element's rendered width over its layout width (1 when unlaid). */
export function stageScale(element: HTMLElement): number {
  const layout = element.offsetWidth;
  if (!layout) return 1;
  return element.getBoundingClientRect().width / layout;
}
