// The depth map of a picture: a small copy in which red says how near each
// spot is (for the parallax) and green how leafy it is (for the sway).

import type { DepthMap } from "./types";

export const depthMapSize = { width: 240, height: 144 } as const;

const clamp01 = (value: number) => Math.min(Math.max(value, 0), 1);
const mix = (a: number, b: number, s: number) => a + (b - a) * s;

/** Box blur of the given radius, averaging only the values inside the map (the square box is separable). */
function boxBlur(values: Float32Array, width: number, height: number, radius: number): Float32Array<ArrayBuffer> {
  const across = new Float32Array(values.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let sum = 0;
      let count = 0;
      for (let k = Math.max(0, x - radius); k <= Math.min(width - 1, x + radius); k++) {
        sum += values[y * width + k]!;
        count++;
      }
      across[y * width + x] = sum / count;
    }
  }
  const out = new Float32Array(values.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let sum = 0;
      let count = 0;
      for (let k = Math.max(0, y - radius); k <= Math.min(height - 1, y + radius); k++) {
        sum += across[k * width + x]!;
        count++;
      }
      out[y * width + x] = sum / count;
    }
  }
  return out;
}

/** The depth map of an RGBA picture already scaled to the map's size. */
export function depthFromPixels(rgba: ArrayLike<number>, width: number, height: number): DepthMap {
  let depth: Float32Array<ArrayBuffer> = new Float32Array(width * height);
  let leaf: Float32Array<ArrayBuffer> = new Float32Array(width * height);
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const i = py * width + px;
      const r = rgba[i * 4]!;
      const g = rgba[i * 4 + 1]!;
      const b = rgba[i * 4 + 2]!;
      const x = (px + 0.5) / width;
      const y = (py + 0.5) / height;
      const leafiness = clamp01((g - 1.06 * Math.max(r, b)) / 44);
      const topBand = y < 0.2;
      const foreground = x > 0.7 && y > 0.42;
      // The floor in the lower third comes closer; the room behind recedes.
      const base = y > 0.66 ? 0.34 + ((y - 0.66) / 0.34) * 0.42 : 0.14 + 0.1 * y;
      const leafDepth = foreground ? 1 : topBand ? 0.9 : 0.26;
      const fox = clamp01(1.2 - Math.hypot((x - 0.393) / 0.1, (y - 0.717) / 0.115)) * 0.12;
      depth[i] = mix(base, leafDepth, leafiness) + fox;
      leaf[i] = leafiness * (foreground ? 1 : topBand ? 0.9 : 0.5);
    }
  }
  for (let pass = 0; pass < 2; pass++) {
    depth = boxBlur(depth, width, height, 3);
    leaf = boxBlur(leaf, width, height, 1);
  }
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    data[i * 4] = depth[i]! * 255;
    data[i * 4 + 1] = leaf[i]! * 255;
    data[i * 4 + 3] = 255;
  }
  return { width, height, data };
}

/** The depth map of a picture, computed on a 240 x 144 copy. Null when no 2d context is available. */
export function depthMap(picture: CanvasImageSource): DepthMap | null {
  const { width, height } = depthMapSize;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return null;
  context.drawImage(picture, 0, 0, width, height);
  return depthFromPixels(context.getImageData(0, 0, width, height).data, width, height);
}
