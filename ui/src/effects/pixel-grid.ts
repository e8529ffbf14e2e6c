// The pixel shimmer's squares and their per-frame step. Sizes and steps are
// in canvas pixels (design pixels times the stage scale and device ratio).

export interface Pixel {
  x: number;
  y: number;
  color: string;
  /** The largest size. */
  max: number;
  /** The growth step. */
  step: number;
  /** Milliseconds to wait after the hover starts. */
  delay: number;
  size: number;
  waited: number;
  shimmering: boolean;
  /** +1 while a shimmering square grows, -1 while it shrinks. */
  direction: 1 | -1;
}

export const pixelSpacing = 6;
const delayPerPixelMs = 0.9;
const frameMs = 1000 / 60;
const frameLimit = 3;
export const drawnAbove = 0.2;

/** The squares of a canvas of `width` x `height` canvas pixels, `unit` canvas pixels per design pixel. */
export function pixelGrid(
  width: number,
  height: number,
  unit: number,
  colors: readonly string[],
  random: () => number = Math.random,
): Pixel[] {
  const gap = pixelSpacing * unit;
  const pixels: Pixel[] = [];
  if (gap <= 0 || colors.length === 0) return pixels;
  for (let x = 0; x < width; x += gap) {
    for (let y = 0; y < height; y += gap) {
      const distance = Math.hypot(x - width / 2, y - height / 2);
      pixels.push({
        x,
        y,
        color: colors[Math.floor(random() * colors.length) % colors.length],
        max: (0.6 + random() * 1.4) * unit,
        step: (0.05 + random() * 0.12) * unit,
        delay: distance * delayPerPixelMs,
        size: 0,
        waited: 0,
        shimmering: false,
        direction: -1,
      });
    }
  }
  return pixels;
}

/** The frame count of a frame time: frame time over 16.67 ms, at most 3. */
export function frameCount(frameTimeMs: number): number {
  return Math.min(Math.max(frameTimeMs, 0) / frameMs, frameLimit);
}

/** Advances one square by `n` frames; answers whether it changed. */
export function stepPixel(pixel: Pixel, hovered: boolean, n: number): boolean {
  if (!hovered) {
    if (pixel.size <= 0 && pixel.waited === 0) return false;
    pixel.size = Math.max(0, pixel.size - 1.6 * pixel.step * n);
    if (pixel.size === 0) {
      pixel.waited = 0;
      pixel.shimmering = false;
    }
    return true;
  }
  if (pixel.waited < pixel.delay) {
    pixel.waited = Math.min(pixel.delay, pixel.waited + n * frameMs);
    return true;
  }
  if (!pixel.shimmering) {
    pixel.size = Math.min(pixel.max, pixel.size + 2 * pixel.step * n);
    if (pixel.size >= pixel.max) pixel.shimmering = true;
    return true;
  }
  const low = 0.4 * pixel.max;
  pixel.size += pixel.direction * 0.5 * pixel.step * n;
  if (pixel.size <= low) {
    pixel.size = low;
    pixel.direction = 1;
  } else if (pixel.size >= pixel.max) {
    pixel.size = pixel.max;
    pixel.direction = -1;
  }
  return true;
}

/** Puts every square at its end state at once (still mode). */
export function settlePixel(pixel: Pixel, hovered: boolean): void {
  pixel.size = hovered ? pixel.max : 0;
  pixel.waited = hovered ? pixel.delay : 0;
  pixel.shimmering = false;
}

export function drawPixels(context: CanvasRenderingContext2D, pixels: readonly Pixel[], gap: number): void {
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
  for (const pixel of pixels) {
    if (pixel.size <= drawnAbove) continue;
    const size = Math.max(1, pixel.size);
    const centre = gap / 2;
    context.fillStyle = pixel.color;
    context.fillRect(pixel.x + centre - size / 2, pixel.y + centre - size / 2, size, size);
  }
}
