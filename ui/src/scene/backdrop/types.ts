// The shapes the home backdrop shares with the stage that feeds it.

/** Colour components in 0..1. */
export type Rgb = readonly [number, number, number];

/** A point on the picture in picture coordinates (0..1, x to the right, y downwards). */
export interface PicturePoint {
  x: number;
  y: number;
}

export type CameraModeName = "home" | "page" | "launch" | "run" | "studio";

/** The six camera values: zoom, the visible window's top-left at scale 1, blur, dim and saturation. */
export interface Camera {
  zoom: number;
  ox: number;
  oy: number;
  focus: number;
  dim: number;
  sat: number;
}

/** The light of the hour: the colour the picture is multiplied towards, how much, and the night weight. */
export interface Daylight {
  colour: Rgb;
  amount: number;
  night: number;
}

export interface BackdropOptions {
  /** The preview's still flag: fixed frames, the camera jumps. */
  still: boolean;
  /** The system asks for reduced motion: the clock does not run. */
  reduced: boolean;
  /** No scene at all (the preview's noscene flag): the canvas hides and every call does nothing. */
  disabled: boolean;
}

export interface BackdropRenderer {
  /** Starts the frame loop and draws once. */
  start(): void;
  /** Aims the camera at a mode; `pause` stops the clock. */
  mode(name: CameraModeName, options?: { pause?: boolean }): void;
  /** The colour theme by name: its tint and, behind pages, its page dim. */
  tint(theme: string): void;
  /** The pointer target over the stage, -1..1 on both axes. */
  pointer(x: number, y: number): void;
  /** The smoothed pointer, -1..1 on both axes. */
  readonly ptr: { readonly x: number; readonly y: number };
  /** The stage size in design pixels. */
  resize(width: number, height: number): void;
  /** Draws once. */
  draw(): void;
  /** A cropped photo (from `cropPhoto`) with its foot point, or null for the default picture. */
  photo(picture: HTMLCanvasElement | null, foot?: PicturePoint): void;
  daylight(colour: Rgb, amount: number, night: number): void;
  /** Stops the loop and releases the context; later calls do nothing. */
  dispose(): void;
}

/** A 240 x 144 RGBA8 map: red = depth (larger is nearer), green = leaf weight. */
export interface DepthMap {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}
