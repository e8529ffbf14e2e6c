import { PNG } from "pngjs";
import { describe, expect, it } from "vitest";
import { type FrameSource, handGif, lzwStream, magickGif, solidFrames } from "./test-gifs";
import { animatedCapeLimits, CapeGifError, clampDelay, composeFrames, convertGif, decodeLzw, encodePngStrip, parseGif } from "./index";

type Rgba = [number, number, number, number];
const RED: Rgba = [220, 30, 30, 255];
const BLUE: Rgba = [20, 40, 230, 255];
const GREEN: Rgba = [30, 200, 60, 255];
const CLEAR: Rgba = [0, 0, 0, 0];

function frame(width: number, height: number, paint: (x: number, y: number) => Rgba, extra: Partial<FrameSource> = {}): FrameSource {
  return { width, height, paint, ...extra };
}

/** Pixels never drawn carry no colour, whatever the encoder's reading keeps under alpha 0. */
function normalised(rgba: Uint8Array): Uint8Array {
  const out = new Uint8Array(rgba);
  for (let at = 0; at < out.length; at += 4) if (out[at + 3] === 0) out.fill(0, at, at + 4);
  return out;
}

async function strip(bytes: Uint8Array) {
  const composed = composeFrames(bytes);
  const png = PNG.sync.read(Buffer.from(await encodePngStrip(composed)));
  return { composed, png };
}

function failure(run: () => unknown): { code: string; detail: string } {
  try {
    run();
  } catch (error) {
    if (error instanceof CapeGifError) return { code: error.code, detail: error.detail };
    throw error;
  }
  throw new Error("no failure");
}

describe("the strip equals convert's own reading of its GIF", () => {
  const cases: { name: string; frames: FrameSource[]; options?: Parameters<typeof magickGif>[1]; check?: (gif: ReturnType<typeof parseGif>) => void }[] = [
    {
      name: "two frames",
      frames: [
        frame(64, 32, (x, y) => ((x >> 3) + (y >> 3)) % 2 ? RED : BLUE, { delay: 0 }),
        frame(64, 32, (x) => (x < 32 ? GREEN : RED), { delay: 7 }),
      ],
    },
    {
      name: "64 frames cut to changed rectangles",
      frames: Array.from({ length: 64 }, (_, index) => frame(64, 32, (x, y) => (Math.abs(x - index) < 4 && y > 4 ? RED : BLUE))),
      options: { optimize: true },
      check: (gif) => expect(gif.frames.some((f) => f.width < 64)).toBe(true),
    },
    {
      name: "disposal to background",
      frames: [
        frame(64, 32, () => BLUE, { dispose: "Background" }),
        frame(20, 10, () => RED, { at: [8, 4], dispose: "Background" }),
        frame(10, 10, () => GREEN, { at: [40, 20] }),
      ],
      options: { screen: [64, 32] },
      check: (gif) => expect(gif.frames.map((f) => f.disposal)).toEqual([2, 2, 1]),
    },
    {
      name: "disposal to previous",
      frames: [
        frame(64, 32, (x) => (x < 32 ? BLUE : GREEN)),
        frame(30, 12, () => RED, { at: [16, 10], dispose: "Previous" }),
        frame(8, 8, () => GREEN, { at: [0, 0] }),
      ],
      options: { screen: [64, 32] },
      check: (gif) => expect(gif.frames[1]!.disposal).toBe(3),
    },
    {
      name: "interlaced rows",
      frames: [
        frame(64, 32, (_, y) => [y * 8, 255 - y * 8, (y * 50) & 255, 255]),
        frame(64, 32, (x, y) => (y % 3 === 0 ? RED : x % 5 === 0 ? GREEN : BLUE)),
      ],
      options: { interlace: true },
      check: (gif) => expect(gif.frames.every((f) => f.interlaced)).toBe(true),
    },
    {
      name: "a local palette and transparent holes",
      frames: [
        frame(64, 32, (x, y) => (x + y < 20 ? CLEAR : RED)),
        frame(64, 32, (x, y) => (y < 4 ? CLEAR : [x * 4, 90, 160, 255])),
      ],
      check: (gif) => expect(gif.frames[1]!.palette).not.toEqual(gif.frames[0]!.palette),
    },
  ];

  it.each(cases)("$name", async ({ frames, options, check }) => {
    const made = magickGif(frames, options);
    check?.(parseGif(made.bytes));
    const { composed, png } = await strip(made.bytes);
    expect([png.width, png.height]).toEqual([composed.frameWidth, composed.frameHeight * frames.length]);
    expect(composed.frames).toBe(frames.length);
    expect(Buffer.from(normalised(png.data)).equals(Buffer.from(normalised(made.coalesced())))).toBe(true);
  });
});

describe("convertGif", () => {
  it("gives the strip, the frame facts and the clamped delays", async () => {
    const made = magickGif([frame(64, 32, () => RED, { delay: 0 }), frame(64, 32, () => BLUE, { delay: 7 })]);
    const result = await convertGif(new Blob([made.bytes], { type: "image/gif" }));
    expect({ ...result, pngBase64: undefined }).toEqual({ frames: 2, frameWidth: 64, frameHeight: 32, delays: [10, 7], pngBase64: undefined });
    const png = PNG.sync.read(Buffer.from(result.pngBase64, "base64"));
    expect([png.width, png.height]).toEqual([64, 64]);
    expect([...png.data.subarray(0, 4)]).toEqual(RED);
    expect([...png.data.subarray(64 * 32 * 4, 64 * 32 * 4 + 4)]).toEqual(BLUE);
  });

  it("refuses a file over 4 MiB without reading it", async () => {
    let read = false;
    const huge = {
      size: animatedCapeLimits.sourceBytes + 1,
      arrayBuffer: () => {
        read = true;
        return Promise.resolve(new ArrayBuffer(0));
      },
    } as unknown as Blob;
    await expect(convertGif(huge)).rejects.toMatchObject({ code: "cape.gif.tooLarge", detail: "" });
    expect(read).toBe(false);
  });

  it("passes other failures through unchanged", async () => {
    const unreadable = { size: 10, arrayBuffer: () => Promise.reject(new TypeError("gone")) } as unknown as Blob;
    await expect(convertGif(unreadable)).rejects.toThrow(TypeError);
  });
});

describe("the limits, in their order", () => {
  const solid = (count: number, width: number, height: number) => magickGif(solidFrames(count, width, height)).bytes;
  const handFrames = (count: number, width: number, height: number) =>
    handGif(width, height, Array.from({ length: count }, () => ({ width, height, indices: [1, 2, 3] })), [9, 9, 9]);
  const padded = (bytes: Uint8Array, total: number) => {
    const out = new Uint8Array(total);
    out.set(bytes);
    return out;
  };
  const cases: { name: string; bytes: () => Uint8Array; code: string; detail: string }[] = [
    { name: "over 4 MiB", bytes: () => padded(solid(2, 64, 32), animatedCapeLimits.sourceBytes + 1), code: "cape.gif.tooLarge", detail: "" },
    { name: "not a GIF", bytes: () => new TextEncoder().encode("PNG? no, plain text here"), code: "cape.gif.broken", detail: "" },
    { name: "cut inside a frame", bytes: () => solid(2, 64, 32).subarray(0, 40), code: "cape.gif.broken", detail: "" },
    { name: "one frame", bytes: () => solid(1, 64, 32), code: "cape.gif.frames", detail: "1" },
    // convert is slow at many frames on a busy machine; the count needs no real pictures.
    { name: "65 frames", bytes: () => handFrames(65, 64, 32), code: "cape.gif.frames", detail: "65" },
    { name: "65 frames of a bad shape", bytes: () => handFrames(65, 40, 40), code: "cape.gif.frames", detail: "65" },
    { name: "square", bytes: () => solid(2, 128, 128), code: "cape.gif.ratio", detail: "128\u00d7128" },
    { name: "too small", bytes: () => solid(2, 40, 20), code: "cape.gif.size", detail: "40\u00d720" },
    { name: "too wide", bytes: () => solid(2, 1024, 512), code: "cape.gif.size", detail: "1024\u00d7512" },
    { name: "17 of the largest", bytes: () => solid(17, 512, 256), code: "cape.gif.pixels", detail: "16" },
  ];

  it.each(cases)("$name", ({ bytes, code, detail }) => {
    expect(failure(() => composeFrames(bytes()))).toEqual({ code, detail });
  });

  it("takes 16 frames of the largest size", () => {
    expect(composeFrames(solid(16, 512, 256)).frames).toBe(16);
  });

  it("refuses a strip that compresses to more than 2 MiB", async () => {
    // Noise does not compress: 16 frames of 512 × 256 random colours.
    const noise = (x: number, y: number, index: number): Rgba => {
      const seed = Math.imul(x * 73856093 ^ y * 19349663 ^ index * 83492791, 2654435761) >>> 0;
      return [seed & 255, (seed >> 8) & 255, (seed >> 16) & 255, 255];
    };
    const composed = {
      frameWidth: 512,
      frameHeight: 256,
      frames: 16,
      delays: [],
      pixels: new Uint8Array(512 * 256 * 16 * 4).map((_, at) => (at % 4 === 3 ? 255 : noise(at >> 2, at >> 11, at)[at % 4]!)),
    };
    await expect(encodePngStrip(composed)).rejects.toMatchObject({ code: "cape.gif.pngTooLarge" });
  });
});

describe("byte-level cases", () => {
  const palette = [255, 0, 0, 0, 0, 255, 0, 255, 0];
  const full = (index: number) => new Array<number>(64 * 32).fill(index);
  const pixel = (pixels: Uint8Array, frameIndex: number, x: number, y: number) =>
    [...pixels.subarray(((frameIndex * 32 + y) * 64 + x) * 4, ((frameIndex * 32 + y) * 64 + x) * 4 + 4)];

  it("keeps index 0 where a frame's data ends early", () => {
    const gif = handGif(64, 32, [
      { width: 64, height: 32, indices: full(1) },
      { width: 64, height: 32, indices: full(2).slice(0, 100), transparent: 0 },
      { width: 64, height: 32, indices: full(2).slice(0, 100) },
    ], palette);
    const { pixels } = composeFrames(gif);
    const [red, blue, green] = [[255, 0, 0, 255], [0, 0, 255, 255], [0, 255, 0, 255]];
    expect([pixel(pixels, 1, 35, 1), pixel(pixels, 1, 36, 1)]).toEqual([green, blue]);
    expect([pixel(pixels, 2, 35, 1), pixel(pixels, 2, 36, 1), pixel(pixels, 2, 63, 31)]).toEqual([green, red, red]);
  });

  it("takes the first frame's size for a 0 × 0 screen", () => {
    const { frameWidth, frameHeight } = composeFrames(handGif(0, 0, [{ width: 64, height: 32, indices: full(1) }, { width: 64, height: 32, indices: full(2) }], palette));
    expect([frameWidth, frameHeight]).toEqual([64, 32]);
  });

  it("paints indices past the palette black and never-drawn pixels clear", () => {
    const { pixels } = composeFrames(handGif(64, 32, [
      { left: 2, top: 0, width: 4, height: 1, indices: [1, 50, 2, 1] },
      { width: 1, height: 1, indices: [0] },
    ], palette));
    expect([pixel(pixels, 0, 0, 0), pixel(pixels, 0, 3, 0), pixel(pixels, 0, 4, 0)]).toEqual([[0, 0, 0, 0], [0, 0, 0, 255], [0, 255, 0, 255]]);
  });

  it.each([
    { name: "a frame without colours", frames: [{ width: 64, height: 32, indices: full(1) }, { width: 64, height: 32, indices: full(1) }], global: null },
    { name: "a frame larger than the screen", frames: [{ width: 66, height: 32, indices: [1] }, { width: 64, height: 32, indices: [1] }], global: palette },
    { name: "code size 0", frames: [{ width: 64, height: 32, indices: [1], minCodeSize: 0 }, { width: 64, height: 32, indices: [1] }], global: palette },
    { name: "code size 12", frames: [{ width: 64, height: 32, indices: [1], minCodeSize: 12 }, { width: 64, height: 32, indices: [1] }], global: palette },
  ])("refuses $name as broken", ({ frames, global }) => {
    expect(failure(() => composeFrames(handGif(64, 32, frames, global))).code).toBe("cape.gif.broken");
  });
});

describe("decodeLzw", () => {
  let seed = 99;
  const random = (below: number) => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 16) % below;
  const fewColours = Array.from({ length: 40_000 }, () => random(4));
  const runs = Array.from({ length: 30_000 }, (_, at) => (at >> 9) % 3);
  const manyColours = Array.from({ length: 30_000 }, (_, at) => (random(8) === 0 ? random(256) : (at >> 4) & 255));
  // Index i decodes to colour i + 1000, so a colour shows which index it came from.
  const colours = Uint32Array.from({ length: 256 }, (_, index) => index + 1000);

  it.each([
    { name: "few colours, the table full and cleared", indices: fewColours, minCodeSize: 2, clearWhenFull: true },
    { name: "few colours, 12-bit codes after the table is full", indices: fewColours, minCodeSize: 2, clearWhenFull: false },
    { name: "long runs", indices: runs, minCodeSize: 2, clearWhenFull: true },
    { name: "many colours", indices: manyColours, minCodeSize: 8, clearWhenFull: false },
  ])("gives back $name", ({ indices, minCodeSize, clearWhenFull }) => {
    const frame = { minCodeSize, blocks: [lzwStream(indices, minCodeSize, clearWhenFull)] };
    for (const count of [indices.length, indices.length - 777, indices.length + 50]) {
      const out = new Uint32Array(count);
      decodeLzw(frame, colours, out);
      const expected = Uint32Array.from({ length: count }, (_, at) => (indices[at] ?? 0) + 1000);
      expect(Buffer.from(out.buffer).equals(Buffer.from(expected.buffer))).toBe(true);
    }
  });
});

it.each([
  [0, 10], [1, 10], [2, 2], [7, 7], [100, 100], [250, 100],
])("clampDelay(%i) is %i", (delay, expected) => {
  expect(clampDelay(delay)).toBe(expected);
});

it("fails damaged GIFs only with its own error, never anything else", () => {
  const made = magickGif([
    frame(64, 32, (x, y) => ((x ^ y) & 4 ? RED : BLUE), { dispose: "Previous" }),
    frame(30, 10, () => GREEN, { at: [30, 20], dispose: "Background" }),
    frame(64, 32, (x) => (x & 8 ? CLEAR : RED)),
  ], { screen: [64, 32], interlace: true });
  let seed = 12345;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const outcomes = new Set<string>();
  for (let round = 0; round < 1500; round++) {
    const bytes = made.bytes.slice(0, 13 + Math.floor(random() * (made.bytes.length - 12)));
    for (let flips = Math.floor(random() * 6); flips > 0; flips--) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
    try {
      outcomes.add(`${composeFrames(bytes).frames} frames`);
    } catch (error) {
      if (!(error instanceof CapeGifError)) throw error;
      outcomes.add(error.code);
    }
  }
  expect(outcomes.has("cape.gif.broken")).toBe(true);
});
