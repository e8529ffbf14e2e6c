// Turns a GIF into complete RGBA pictures, one per frame, after the limits
// are checked in their fixed order (the cheap ones before anything is decoded).

import { type GifFrame, parseGif } from "./gif-parse";
import { animatedCapeLimits as limits, broken, CapeGifError, clampDelay, sizeText } from "./limits";
import { decodeLzw } from "./lzw";

export interface ComposedFrames {
  frameWidth: number;
  frameHeight: number;
  frames: number;
  delays: number[];
  /** frames × frameWidth × frameHeight RGBA pixels, frame 0 first. */
  pixels: Uint8Array;
}

/** The picture row of each decoded row: interlaced frames send rows 0, 8, 16 …, 4, 12 …, 2, 6 …, 1, 3 …. */
export function rowOrder(height: number, interlaced: boolean): Uint32Array {
  const rows = new Uint32Array(height);
  if (!interlaced) {
    for (let row = 0; row < height; row++) rows[row] = row;
    return rows;
  }
  let at = 0;
  for (const [start, step] of [
    [0, 8],
    [4, 8],
    [2, 4],
    [1, 2],
  ] as const) {
    for (let row = start; row < height; row += step) rows[at++] = row;
  }
  return rows;
}

function checkLimits(width: number, height: number, count: number): void {
  if (count < limits.minFrames || count > limits.maxFrames) throw new CapeGifError("cape.gif.frames", String(count));
  if (width !== 2 * height) throw new CapeGifError("cape.gif.ratio", sizeText(width, height));
  if (width < limits.minWidth || width > limits.maxWidth) throw new CapeGifError("cape.gif.size", sizeText(width, height));
  if (width * height * count > limits.maxPixels) {
    throw new CapeGifError("cape.gif.pixels", String(Math.floor(limits.maxPixels / (width * height))));
  }
}

function drawFrame(canvas: Uint8Array, screenWidth: number, screenHeight: number, frame: GifFrame, palette: Uint8Array): void {
  const indices = decodeLzw(frame, frame.width * frame.height);
  const rows = rowOrder(frame.height, frame.interlaced);
  for (let decodedRow = 0; decodedRow < frame.height; decodedRow++) {
    const y = frame.top + rows[decodedRow]!;
    if (y >= screenHeight) continue;
    const from = decodedRow * frame.width;
    for (let column = 0; column < frame.width; column++) {
      const x = frame.left + column;
      if (x >= screenWidth) break;
      const index = indices[from + column]!;
      if (index === frame.transparentIndex) continue;
      const target = (y * screenWidth + x) * 4;
      const colour = index * 3;
      const known = colour + 2 < palette.length;
      canvas[target] = known ? palette[colour]! : 0;
      canvas[target + 1] = known ? palette[colour + 1]! : 0;
      canvas[target + 2] = known ? palette[colour + 2]! : 0;
      canvas[target + 3] = 255;
    }
  }
}

function clearRectangle(canvas: Uint8Array, screenWidth: number, screenHeight: number, frame: GifFrame): void {
  const right = Math.min(frame.left + frame.width, screenWidth);
  const bottom = Math.min(frame.top + frame.height, screenHeight);
  if (frame.left >= right) return;
  for (let y = frame.top; y < bottom; y++) {
    canvas.fill(0, (y * screenWidth + frame.left) * 4, (y * screenWidth + right) * 4);
  }
}

export function composeFrames(bytes: Uint8Array): ComposedFrames {
  if (bytes.length > limits.sourceBytes) throw new CapeGifError("cape.gif.tooLarge");
  const gif = parseGif(bytes);
  const { width, height, frames } = gif;
  checkLimits(width, height, frames.length);

  const frameBytes = width * height * 4;
  const canvas = new Uint8Array(frameBytes);
  const pixels = new Uint8Array(frameBytes * frames.length);
  let saved: Uint8Array | null = null;
  frames.forEach((frame, index) => {
    if (frame.width > width || frame.height > height || !frame.palette) throw broken();
    if (frame.disposal === 3) {
      saved ??= new Uint8Array(frameBytes);
      saved.set(canvas);
    }
    drawFrame(canvas, width, height, frame, frame.palette);
    pixels.set(canvas, index * frameBytes);
    if (frame.disposal === 2) clearRectangle(canvas, width, height, frame);
    else if (frame.disposal === 3 && saved) canvas.set(saved);
  });
  return {
    frameWidth: width,
    frameHeight: height,
    frames: frames.length,
    delays: frames.map((frame) => clampDelay(frame.delay)),
    pixels,
  };
}
