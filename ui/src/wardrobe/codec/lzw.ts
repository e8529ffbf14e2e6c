// The GIF flavour of LZW: codes packed least-significant bit first, widths
// from the minimum code size plus one up to 12 bits, no early change.
//
// Every table entry is an earlier code's string plus the byte that followed it,
// so each entry's string already lies in the output, at the place where that
// earlier code's string began: an entry is kept as that place and a length,
// and a code is written by copying from there. No prefix chain is walked. The
// copies work as well on colours as on indices, so a frame is decoded straight
// into its colours.

import type { GifFrame } from "./gif-parse";
import { broken } from "./limits";

const TABLE_SIZE = 4096;
const MAX_WIDTH = 12;
/** Strings at least this long are copied by the engine's own copy; shorter ones byte by byte. */
const NATIVE_COPY = 24;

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

/**
 * A frame's pixels into `out` (its width × height long, or less for a part):
 * each palette index decoded becomes `colours[index]`. Data that ends early
 * leaves the rest as index 0.
 */
export function decodeLzw(frame: Pick<GifFrame, "minCodeSize" | "blocks">, colours: Uint32Array, out: Uint32Array): void {
  const minimum = frame.minCodeSize;
  if (minimum < 1 || minimum > 11) throw broken();
  const count = out.length;
  const data = joined(frame.blocks);
  // Where each entry's string starts in `out`, and its length; the single-byte
  // codes below `clear` are never looked up here.
  const starts = new Int32Array(TABLE_SIZE);
  const lengths = new Int32Array(TABLE_SIZE);
  const clear = 1 << minimum;
  const end = clear + 1;

  let width = minimum + 1;
  let mask = (1 << width) - 1;
  let next = clear + 2;
  let previous = -1;
  let previousStart = 0;
  let previousLength = 0;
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
    const code = bits & mask;
    bits >>>= width;
    bitCount -= width;

    if (code === clear) {
      width = minimum + 1;
      mask = (1 << width) - 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code === end || code > next) break;
    const start = written;
    let length: number;
    if (code < clear) {
      out[written++] = colours[code]!;
      length = 1;
    } else if (previous < 0) {
      break;
    } else {
      // A code not yet in the table (code === next) is the previous string
      // followed by its own first byte.
      const known = code < next;
      const from = known ? starts[code]! : previousStart;
      length = known ? lengths[code]! : previousLength + 1;
      const copied = Math.min(known ? length : previousLength, count - written);
      if (copied >= NATIVE_COPY) {
        out.copyWithin(written, from, from + copied);
      } else {
        for (let at = 0; at < copied; at++) out[written + at] = out[from + at]!;
      }
      written += copied;
      if (!known && written < count) out[written++] = out[from]!;
    }
    if (previous >= 0 && next < TABLE_SIZE) {
      starts[next] = previousStart;
      lengths[next] = previousLength + 1;
      next++;
      if (next === 1 << width && next < TABLE_SIZE && width < MAX_WIDTH) {
        width++;
        mask = (1 << width) - 1;
      }
    }
    previous = code;
    previousStart = start;
    previousLength = length;
  }
  if (written < count) out.fill(colours[0]!, written);
}
