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
  const lengths = new Uint16Array(TABLE_SIZE);
  const clear = 1 << minimum;
  const end = clear + 1;
  for (let code = 0; code < clear; code++) {
    suffix[code] = code;
    lengths[code] = 1;
  }

  let width = minimum + 1;
  let next = clear + 2;
  let previous = -1;
  let written = 0;
  let bits = 0;
  let bitCount = 0;
  let readAt = 0;

  while (written < count) {
    while (bitCount < width && readAt < data.length) {
      bits |= data[readAt++]! << bitCount;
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

    // Write the string in place from its last byte back along the prefix chain;
    // a code not yet in the table is the previous string followed by its own first byte.
    const known = code < next;
    const length = known ? lengths[code]! : lengths[previous]! + 1;
    let walk = known ? code : previous;
    let place = written + length - (known ? 1 : 2);
    while (walk >= clear) {
      if (place < count) out[place] = suffix[walk]!;
      walk = prefix[walk]!;
      place--;
    }
    const firstByte = walk;
    if (place < count) out[place] = firstByte;
    if (!known && written + length - 1 < count) out[written + length - 1] = firstByte;
    written = Math.min(count, written + length);

    if (next < TABLE_SIZE) {
      prefix[next] = previous;
      suffix[next] = firstByte;
      lengths[next] = lengths[previous]! + 1;
      next++;
      if (next === 1 << width && next < TABLE_SIZE && width < MAX_WIDTH) width++;
    }
    previous = code;
  }
  return out;
}
