// Turns a GIF into complete RGBA pictures, one per frame, after the limits
// are checked in their fixed order (the cheap ones before anything is decoded).

import { type GifFrame, type ParsedGif, parseGif } from "./gif-parse";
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

/**
 * The palette as whole RGBA pixels in memory order, entries past its end black,
 * all opaque but the transparent one, which is 0: no colour is, so a decoded 0
 * is a hole.
 */
function paletteWords(palette: Uint8Array, transparent: number): Uint32Array {
  const words = new Uint32Array(256);
  const bytes = new Uint8Array(words.buffer);
  for (let index = 0; index < 256; index++) {
    const colour = index * 3;
    if (colour + 2 < palette.length) bytes.set(palette.subarray(colour, colour + 3), index * 4);
    bytes[index * 4 + 3] = 255;
  }
  if (transparent >= 0) words[transparent] = 0;
  return words;
}

/** Whether the frame paints every pixel of the screen, in order, with no holes. */
function coversScreen(frame: GifFrame, screenWidth: number, screenHeight: number): boolean {
  return (
    frame.left === 0 && frame.top === 0 && frame.width === screenWidth && frame.height === screenHeight && !frame.interlaced && frame.transparentIndex < 0
  );
}

/** Draws a decoded frame's rows over the picture, its holes leaving what is there. */
function drawRows(picture: Uint32Array, screenWidth: number, screenHeight: number, frame: GifFrame, decoded: Uint32Array): void {
  const rows = rowOrder(frame.height, frame.interlaced);
  const columns = Math.min(frame.width, screenWidth - frame.left);
  const opaque = frame.transparentIndex < 0;
  for (let decodedRow = 0; decodedRow < frame.height; decodedRow++) {
    const y = frame.top + rows[decodedRow]!;
    if (y >= screenHeight || columns <= 0) continue;
    const from = decodedRow * frame.width;
    const target = y * screenWidth + frame.left;
    if (opaque) {
      picture.set(decoded.subarray(from, from + columns), target);
      continue;
    }
    for (let column = 0; column < columns; column++) {
      const colour = decoded[from + column]!;
      if (colour !== 0) picture[target + column] = colour;
    }
  }
}

function clearRectangle(picture: Uint32Array, screenWidth: number, screenHeight: number, frame: GifFrame): void {
  const right = Math.min(frame.left + frame.width, screenWidth);
  const bottom = Math.min(frame.top + frame.height, screenHeight);
  if (frame.left >= right) return;
  for (let y = frame.top; y < bottom; y++) picture.fill(0, y * screenWidth + frame.left, y * screenWidth + right);
}

export function composeFrames(bytes: Uint8Array): ComposedFrames {
  if (bytes.length > limits.sourceBytes) throw new CapeGifError("cape.gif.tooLarge");
  const gif = parseGif(bytes);
  checkLimits(gif.width, gif.height, gif.frames.length);
  return composeParsed(gif);
}

/**
 * Composes a read GIF whatever its size: callers check the limits first. Each
 * frame is drawn in its own place in the strip, over a copy of what the one
 * before left (after its disposal); a frame that covers the whole screen with
 * no holes is decoded straight into its place, over nothing.
 */
export function composeParsed(gif: ParsedGif): ComposedFrames {
  const { width, height, frames } = gif;
  const area = width * height;
  const pixels = new Uint8Array(area * 4 * frames.length);
  const words = new Uint32Array(pixels.buffer);
  let scratch: Uint32Array | null = null;
  let saved: Uint32Array | null = null;
  // What the next frame is drawn over: nothing (the strip starts clear), the
  // frame before, or what was saved before it; then maybe a rectangle cleared.
  let under: "nothing" | "before" | "saved" = "nothing";
  let cleared: GifFrame | null = null;
  frames.forEach((frame, index) => {
    if (frame.width > width || frame.height > height || !frame.palette) throw broken();
    const picture = words.subarray(index * area, (index + 1) * area);
    const covers = coversScreen(frame, width, height);
    if (!covers || frame.disposal === 3) {
      if (under === "before") picture.set(words.subarray((index - 1) * area, index * area));
      else if (under === "saved" && saved) picture.set(saved);
      if (cleared) clearRectangle(picture, width, height, cleared);
    }
    if (frame.disposal === 3) {
      saved ??= new Uint32Array(area);
      saved.set(picture);
    }
    const colours = paletteWords(frame.palette, frame.transparentIndex);
    if (covers) {
      decodeLzw(frame, colours, picture);
    } else {
      scratch ??= new Uint32Array(area);
      const decoded = scratch.subarray(0, frame.width * frame.height);
      decodeLzw(frame, colours, decoded);
      drawRows(picture, width, height, frame, decoded);
    }
    under = frame.disposal === 3 ? "saved" : "before";
    cleared = frame.disposal === 2 ? frame : null;
  });
  return {
    frameWidth: width,
    frameHeight: height,
    frames: frames.length,
    delays: frames.map((frame) => clampDelay(frame.delay)),
    pixels,
  };
}
