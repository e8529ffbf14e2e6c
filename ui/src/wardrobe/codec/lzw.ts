// The GIF flavour of LZW: codes packed least-significant bit first, widths
// from the minimum code size plus one up to 12 bits, no early change.

import type { GifFrame } from "./gif-parse";
import { broken } from "./limits";

const TABLE_SIZE = 4096;
const MAX_WIDTH = 12;

function joined(blocks: Uint8Array[]): Uint8Array {
  if (blocks.length === 1) return blocks[0]!;
  let total = 0;
  for (const block of blocks) total += block.length;
  const data = new Uint8Array(total);
  let at = 0;
  for (const block of blocks) {
    data.set(block, at);
    at += block.length;
  }
  return data;
}

/** Palette indices of a frame, `count` long; data that ends early leaves the rest at 0. */
export function decodeLzw(frame: Pick<GifFrame, "minCodeSize" | "blocks">, count: number): Uint8Array {
  const minimum = frame.minCodeSize;
  if (minimum < 1 || minimum > 11) throw broken();
  const out = new Uint8Array(count);
  const data = joined(frame.blocks);
  const prefix = new Uint16Array(TABLE_SIZE);
  const suffix = new Uint8Array(TABLE_SIZE);
  const stack = new Uint8Array(TABLE_SIZE + 1);
  const clear = 1 << minimum;
  const end = clear + 1;
  for (let code = 0; code < clear; code++) suffix[code] = code;

  let width = minimum + 1;
  let next = clear + 2;
  let previous = -1;
  let written = 0;
  let bits = 0;
  let bitCount = 0;
  let at = 0;

  while (written < count) {
    while (bitCount < width && at < data.length) {
      bits |= data[at++]! << bitCount;
      bitCount += 8;
    }
    if (bitCount < width) break;
    const code = bits & ((1 << width) - 1);
    bits >>>= width;
    bitCount -= width;

    if (code === clear) {
      width = minimum + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code === end || code > next) break;
    if (previous < 0) {
      if (code >= clear) break;
      out[written++] = code;
      previous = code;
      continue;
    }

    // Spell the string backwards onto the stack; a code not yet in the table
    // is the previous string followed by its own first byte.
    let depth = 0;
    let walk = code;
    if (code === next) {
      stack[depth++] = 0; // the first byte, filled in below
      walk = previous;
    }
    while (walk >= clear) {
      stack[depth++] = suffix[walk]!;
      walk = prefix[walk]!;
    }
    stack[depth++] = walk;
    const firstByte = walk;
    if (code === next) stack[0] = firstByte;
    while (depth > 0 && written < count) out[written++] = stack[--depth]!;

    if (next < TABLE_SIZE) {
      prefix[next] = previous;
      suffix[next] = firstByte;
      next++;
      if (next === 1 << width && next < TABLE_SIZE && width < MAX_WIDTH) width++;
    }
    previous = code;
  }
  return out;
}
