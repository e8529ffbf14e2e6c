// GIFs for the codec tests. Most come from ImageMagick's convert, an encoder
// that is not ours, which also gives its own reading of the composed frames;
// a tiny hand writer makes the byte-level cases no encoder produces.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface FrameSource {
  width: number;
  height: number;
  /** RGBA of each pixel, row by row. */
  paint: (x: number, y: number) => [number, number, number, number];
  /** Hundredths of a second. */
  delay?: number;
  dispose?: "None" | "Background" | "Previous";
  /** Offset on the screen. */
  at?: [number, number];
  /** One colour for the whole frame, which convert paints itself (much quicker for many frames). */
  fill?: string;
}

export interface GifOptions {
  interlace?: boolean;
  /** Let convert cut the frames to changed rectangles with its own disposals. */
  optimize?: boolean;
  /** Screen size when the frames are smaller than it. */
  screen?: [number, number];
}

export interface MadeGif {
  bytes: Uint8Array<ArrayBuffer>;
  /** convert's own coalesced frames, RGBA, frame after frame. */
  coalesced(): Uint8Array;
}

function raster(frame: FrameSource): Uint8Array {
  const out = new Uint8Array(frame.width * frame.height * 4);
  for (let y = 0; y < frame.height; y++) {
    for (let x = 0; x < frame.width; x++) out.set(frame.paint(x, y), (y * frame.width + x) * 4);
  }
  return out;
}

export function magickGif(frames: FrameSource[], options: GifOptions = {}): MadeGif {
  const folder = mkdtempSync(join(tmpdir(), "tesk-gif-"));
  try {
    const args: string[] = [];
    if (options.interlace) args.push("-interlace", "GIF");
    frames.forEach((frame, index) => {
      const file = join(folder, `f${index}.rgba`);
      if (!frame.fill) writeFileSync(file, raster(frame));
      const [x, y] = frame.at ?? [0, 0];
      const [sw, sh] = options.screen ?? [frame.width, frame.height];
      args.push("-size", `${frame.width}x${frame.height}`, "-depth", "8", "-delay", String(frame.delay ?? 10));
      args.push("-dispose", frame.dispose ?? "None", "-page", `${sw}x${sh}+${x}+${y}`, frame.fill ? `xc:${frame.fill}` : `rgba:${file}`);
    });
    if (options.optimize) args.push("-layers", "optimize");
    const gif = join(folder, "out.gif");
    execFileSync("convert", [...args, gif]);
    const bytes = new Uint8Array(readFileSync(gif));
    return {
      bytes,
      coalesced: () =>
        new Uint8Array(execFileSync("convert", ["gif:-", "-coalesce", "-depth", "8", "rgba:-"], { input: bytes, maxBuffer: 1 << 28 })),
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** Solid frames of one size, each its own colour: the quick way to many frames. */
export function solidFrames(count: number, width: number, height: number): FrameSource[] {
  return Array.from({ length: count }, (_, index) => {
    const colour: [number, number, number, number] = [(index * 37) & 255, (index * 91) & 255, 200, 255];
    return { width, height, paint: () => colour, fill: `rgb(${colour[0]},${colour[1]},${colour[2]})` };
  });
}

export interface HandFrame {
  left?: number;
  top?: number;
  width: number;
  height: number;
  /** Palette indices to send, fewer than width × height to end the data early. */
  indices: number[];
  palette?: number[];
  transparent?: number;
  disposal?: number;
  delay?: number;
  minCodeSize?: number;
}

/**
 * A GIF written by hand. The LZW stream uses 8-bit codes only (code size 7)
 * with a clear code before the table would widen the codes.
 */
export function handGif(width: number, height: number, frames: HandFrame[], globalPalette: number[] | null): Uint8Array {
  const out: number[] = [..."GIF89a"].map((c) => c.charCodeAt(0));
  const u16 = (value: number) => out.push(value & 255, value >> 8);
  u16(width);
  u16(height);
  out.push(globalPalette ? 0x80 | 6 : 0, 0, 0);
  const table = (colours: number[]) => {
    const padded = colours.slice(0, 384);
    while (padded.length < 384) padded.push(0);
    out.push(...padded);
  };
  if (globalPalette) table(globalPalette);
  for (const frame of frames) {
    const packed = ((frame.disposal ?? 0) << 2) | (frame.transparent !== undefined ? 1 : 0);
    out.push(0x21, 0xf9, 4, packed);
    u16(frame.delay ?? 0);
    out.push(frame.transparent ?? 0, 0);
    out.push(0x2c);
    u16(frame.left ?? 0);
    u16(frame.top ?? 0);
    u16(frame.width);
    u16(frame.height);
    out.push(frame.palette ? 0x80 | 6 : 0);
    if (frame.palette) table(frame.palette);
    out.push(frame.minCodeSize ?? 7);
    const codes: number[] = [];
    frame.indices.forEach((index, at) => {
      if (at % 100 === 0) codes.push(128);
      codes.push(index);
    });
    codes.push(129);
    for (let at = 0; at < codes.length; at += 255) {
      const block = codes.slice(at, at + 255);
      out.push(block.length, ...block);
    }
    out.push(0);
  }
  out.push(0x3b);
  return new Uint8Array(out);
}

/**
 * An LZW stream for `indices` as a GIF encoder writes it, codes widening as the
 * table grows. When the table is full it either sends a clear code or, as some
 * encoders do, keeps sending 12-bit codes with no new entries.
 */
export function lzwStream(indices: number[], minCodeSize: number, clearWhenFull: boolean): Uint8Array {
  const clear = 1 << minCodeSize;
  const bytes: number[] = [];
  let width = minCodeSize + 1;
  let next = clear + 2;
  let table = new Map<number, number>();
  let bits = 0;
  let pending = 0;
  const send = (code: number) => {
    bits |= code << pending;
    pending += width;
    for (; pending >= 8; pending -= 8, bits >>>= 8) bytes.push(bits & 255);
  };
  send(clear);
  let string = -1;
  for (const index of indices) {
    if (string < 0) {
      string = index;
      continue;
    }
    const known = table.get(string * 4096 + index);
    if (known !== undefined) {
      string = known;
      continue;
    }
    send(string);
    if (next < 4096) {
      table.set(string * 4096 + index, next++);
      if (next > 1 << width && width < 12) width++;
    } else if (clearWhenFull) {
      send(clear);
      table = new Map();
      next = clear + 2;
      width = minCodeSize + 1;
    }
    string = index;
  }
  if (string >= 0) send(string);
  send(clear + 1);
  if (pending > 0) bytes.push(bits & 255);
  return new Uint8Array(bytes);
}
