// The cape accent: the page's accent colour taken from the front of the worn
// cape. The strongest hue of the front face (by chroma, with its neighbouring
// hues helping) becomes a bright accent, with an ink that reads on it and a
// matching positive colour.

import type { CapeAnimation } from "../service/types";
import { accentTokenNames } from "./tokens";

export interface AccentTokens {
  accent: string;
  ink: string;
  mint: string;
  /** The accent as three 0..255 components separated by blanks. */
  rgb: string;
}

/** Pixels as a canvas gives them: RGBA bytes, row by row. */
export interface PixelData {
  data: ArrayLike<number>;
  width: number;
  height: number;
}

type Rgb = [number, number, number];
type Hsl = [number, number, number];

const BUCKETS = 24;
const MIN_ALPHA = 200;
const MIN_CHROMA = 0.12;
const MIN_MEAN_CHROMA = 0.03;

/**
 * The accent of a cape picture whose frames are `frameWidth` wide, read from the
 * front face of the first frame; none for a grey or transparent front.
 */
export function accentFromPixels(picture: PixelData, frameWidth: number): AccentTokens | null {
  const colour = dominantColour(picture, frameWidth);
  return colour ? accentFromColour(colour) : null;
}

/** The front face of the cape in the first frame: (1, 1, 10, 16) on a 64-wide cape, scaled. */
export function frontFace(frameWidth: number): { x: number; y: number; width: number; height: number } {
  const k = frameWidth >= 64 ? frameWidth / 64 : 1;
  return { x: Math.round(k), y: Math.round(k), width: Math.round(10 * k), height: Math.round(16 * k) };
}

function dominantColour(picture: PixelData, frameWidth: number): Rgb | null {
  const face = frontFace(frameWidth);
  const weights = new Array<number>(BUCKETS).fill(0);
  const sums = Array.from({ length: BUCKETS }, (): Rgb => [0, 0, 0]);
  let opaque = 0;
  let chromaSum = 0;
  const right = Math.min(face.x + face.width, picture.width);
  const bottom = Math.min(face.y + face.height, picture.height);
  for (let y = face.y; y < bottom; y += 1) {
    for (let x = face.x; x < right; x += 1) {
      const at = (y * picture.width + x) * 4;
      if (picture.data[at + 3]! < MIN_ALPHA) continue;
      opaque += 1;
      const rgb: Rgb = [picture.data[at]! / 255, picture.data[at + 1]! / 255, picture.data[at + 2]! / 255];
      const chroma = Math.max(...rgb) - Math.min(...rgb);
      if (chroma < MIN_CHROMA) continue;
      chromaSum += chroma;
      const bucket = Math.floor((rgbToHsl(rgb)[0] / 360) * BUCKETS) % BUCKETS;
      weights[bucket] += chroma;
      const sum = sums[bucket]!;
      for (let c = 0; c < 3; c += 1) sum[c] += rgb[c]! * chroma;
    }
  }
  if (opaque === 0 || chromaSum / opaque < MIN_MEAN_CHROMA) return null;
  const best = strongestBucket(weights);
  const weight = weights[best]!;
  const sum = sums[best]!;
  return [sum[0] / weight, sum[1] / weight, sum[2] / weight];
}

/** The bucket with the largest weight plus half its neighbours' (wrapping); the lower one on a tie. */
export function strongestBucket(weights: readonly number[]): number {
  const n = weights.length;
  let best = 0;
  let bestScore = -Infinity;
  for (let b = 0; b < n; b += 1) {
    const score = weights[b]! + 0.5 * (weights[(b + 1) % n]! + weights[(b + n - 1) % n]!);
    if (score > bestScore) {
      best = b;
      bestScore = score;
    }
  }
  return best;
}

/** The accent tokens grown from one colour (0..1 components). */
export function accentFromColour(colour: Rgb): AccentTokens {
  const [h, s, l] = rgbToHsl(colour);
  const accentHsl: Hsl = [h, clamp(s, 0.5, 0.88), clamp(l, 0.56, 0.7)];
  const accent = hslToRgb(accentHsl);
  const darkInk = hslToRgb([h, 0.7, 0.08]);
  const white: Rgb = [1, 1, 1];
  const ink = contrast(darkInk, accent) >= contrast(white, accent) ? darkInk : white;
  const [ah, as, al] = accentHsl;
  const mint = hslToRgb([ah, as * 0.85, Math.min(al + 0.13, 0.84)]);
  return { accent: hex(accent), ink: hex(ink), mint: hex(mint), rgb: bytes(accent).join(" ") };
}

/** The WCAG 2 contrast ratio of two colours (0..1 components). */
export function contrast(a: Rgb, b: Rgb): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

function luminance([r, g, b]: Rgb): number {
  const linear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function rgbToHsl([r, g, b]: Rgb): Hsl {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const c = max - min;
  if (c === 0) return [0, 0, l];
  const s = c / (1 - Math.abs(2 * l - 1));
  let h: number;
  if (max === r) h = ((g - b) / c) % 6;
  else if (max === g) h = (b - r) / c + 2;
  else h = (r - g) / c + 4;
  h *= 60;
  if (h < 0) h += 360;
  return [h, s, l];
}

function hslToRgb([h, s, l]: Hsl): Rgb {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const hp = h / 60;
  const x = c * (1 - Math.abs((hp % 2) - 1));
  const m = l - c / 2;
  const [r, g, b]: Rgb =
    hp < 1 ? [c, x, 0] : hp < 2 ? [x, c, 0] : hp < 3 ? [0, c, x] : hp < 4 ? [0, x, c] : hp < 5 ? [x, 0, c] : [c, 0, x];
  return [r + m, g + m, b + m];
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

function bytes(colour: Rgb): number[] {
  return colour.map((c) => Math.round(clamp(c, 0, 1) * 255));
}

function hex(colour: Rgb): string {
  return `#${bytes(colour)
    .map((b) => b.toString(16).padStart(2, "0"))
    .join("")}`;
}

/** Loads a cape picture and reads its accent; a picture that fails to load or decode gives none. */
export async function accentFromCape(
  pictureUrl: string,
  animation: CapeAnimation | null,
): Promise<AccentTokens | null> {
  try {
    const image = new Image();
    image.src = pictureUrl;
    await image.decode();
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (!width || !height) return null;
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context) return null;
    context.drawImage(image, 0, 0);
    return accentFromPixels(context.getImageData(0, 0, width, height), animation ? animation.frameWidth : width);
  } catch {
    return null;
  }
}

/** Writes the accent tokens on the root element's inline style, or removes them so the theme's apply. */
export function applyAccent(tokens: AccentTokens | null, root: HTMLElement = document.documentElement): void {
  const values = tokens ? [tokens.accent, tokens.ink, tokens.mint, tokens.rgb] : null;
  accentTokenNames.forEach((name, i) => {
    if (values) root.style.setProperty(name, values[i]!);
    else root.style.removeProperty(name);
  });
}

/** What the accent follows: the worn cape's picture and animation, or none. */
export interface AccentSource {
  pictureUrl: () => Promise<string>;
  animation: CapeAnimation | null;
}

/**
 * Keeps the accent in step with the worn cape: each `follow` starts a new run,
 * and a run's result is applied only while no later `follow` came.
 */
export function createCapeAccent(
  apply: (tokens: AccentTokens | null) => void = (tokens) => applyAccent(tokens),
  compute: typeof accentFromCape = accentFromCape,
) {
  let latest = 0;
  return {
    async follow(source: AccentSource | null): Promise<void> {
      const run = ++latest;
      if (!source) {
        apply(null);
        return;
      }
      let tokens: AccentTokens | null;
      try {
        tokens = await compute(await source.pictureUrl(), source.animation);
      } catch {
        tokens = null;
      }
      if (run === latest) apply(tokens);
    },
  };
}
