// Reads a GIF's structure: the screen, and per frame its rectangle, colours,
// controls and still-compressed data. Every read is bounds-checked.

import { broken } from "./limits";

export interface GifFrame {
  left: number;
  top: number;
  width: number;
  height: number;
  interlaced: boolean;
  /** RGB triples: the local table, else the global one, else null. */
  palette: Uint8Array | null;
  minCodeSize: number;
  /** The LZW data sub-blocks, in order, as views of the file. */
  blocks: Uint8Array[];
  disposal: number;
  /** -1 for none. */
  transparentIndex: number;
  /** Hundredths of a second, as stored. */
  delay: number;
}

export interface ParsedGif {
  width: number;
  height: number;
  frames: GifFrame[];
}

const EXTENSION = 0x21;
const IMAGE = 0x2c;
const GRAPHIC_CONTROL = 0xf9;

class Reader {
  at = 0;
  constructor(readonly bytes: Uint8Array) {}

  byte(): number {
    if (this.at >= this.bytes.length) throw broken();
    return this.bytes[this.at++]!;
  }

  u16(): number {
    const low = this.byte();
    return low | (this.byte() << 8);
  }

  take(count: number): Uint8Array {
    if (this.at + count > this.bytes.length) throw broken();
    const view = this.bytes.subarray(this.at, this.at + count);
    this.at += count;
    return view;
  }

  /** Sub-blocks up to the zero length that ends them. */
  subBlocks(): Uint8Array[] {
    const blocks: Uint8Array[] = [];
    for (let length = this.byte(); length !== 0; length = this.byte()) blocks.push(this.take(length));
    return blocks;
  }

  colourTable(flags: number): Uint8Array | null {
    return flags & 0x80 ? this.take(3 * (1 << ((flags & 7) + 1))) : null;
  }
}

/** Frame controls apply to the next image only; without any these hold. */
function noControls(): { disposal: number; transparentIndex: number; delay: number } {
  return { disposal: 0, transparentIndex: -1, delay: 0 };
}

function isGifSignature(bytes: Uint8Array): boolean {
  const head = String.fromCharCode(...bytes.subarray(0, 6));
  return head === "GIF87a" || head === "GIF89a";
}

export function parseGif(bytes: Uint8Array): ParsedGif {
  if (bytes.length < 13 || !isGifSignature(bytes)) throw broken();
  const reader = new Reader(bytes);
  reader.at = 6;
  let width = reader.u16();
  let height = reader.u16();
  const flags = reader.byte();
  reader.at = 13;
  const globalPalette = reader.colourTable(flags);

  const frames: GifFrame[] = [];
  let controls = noControls();
  while (reader.at < bytes.length) {
    const introducer = reader.byte();
    if (introducer === EXTENSION) {
      const label = reader.byte();
      const blocks = reader.subBlocks();
      const first = blocks[0];
      if (label === GRAPHIC_CONTROL && first && first.length >= 4) {
        const packed = first[0]!;
        controls = {
          disposal: (packed >> 2) & 7,
          transparentIndex: packed & 1 ? first[3]! : -1,
          delay: first[1]! | (first[2]! << 8),
        };
      }
    } else if (introducer === IMAGE) {
      const left = reader.u16();
      const top = reader.u16();
      const frameWidth = reader.u16();
      const frameHeight = reader.u16();
      const frameFlags = reader.byte();
      const localPalette = reader.colourTable(frameFlags);
      const minCodeSize = reader.byte();
      const blocks = reader.subBlocks();
      frames.push({
        left,
        top,
        width: frameWidth,
        height: frameHeight,
        interlaced: (frameFlags & 0x40) !== 0,
        palette: localPalette ?? globalPalette,
        minCodeSize,
        blocks,
        ...controls,
      });
      controls = noControls();
    } else {
      break; // the trailer, or bytes that are no block: what was read counts
    }
  }
  const firstFrame = frames[0];
  if ((width === 0 || height === 0) && firstFrame) {
    width = firstFrame.width;
    height = firstFrame.height;
  }
  return { width, height, frames };
}
