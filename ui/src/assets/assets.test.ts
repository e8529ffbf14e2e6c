import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { iconGlyphs } from "../look/icons";
import { DEFAULT_SKIN_PNG, LOGO_MARK_PNG } from "./inline-pictures";

const asset = (name: string) => readFileSync(new URL(name, import.meta.url));

/** Width, height and colour type from a PNG's header chunk. */
function pngHeader(bytes: Buffer) {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  expect(bytes.toString("latin1", 12, 16)).toBe("IHDR");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), colourType: bytes[25] };
}

/** Width and height from a baseline or progressive JPEG's start-of-frame segment. */
function jpegSize(bytes: Buffer) {
  expect(bytes.readUInt16BE(0)).toBe(0xffd8);
  let at = 2;
  while (at + 9 < bytes.length) {
    expect(bytes[at]).toBe(0xff);
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xc2) return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  throw new Error("no start-of-frame segment");
}

/** The characters a TrueType font maps through its Unicode BMP (format 4) cmap subtable. */
function mappedCharacters(font: Buffer): Set<number> {
  const tables = font.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; i += 1) {
    const record = 12 + i * 16;
    if (font.toString("latin1", record, record + 4) === "cmap") cmap = font.readUInt32BE(record + 8);
  }
  expect(cmap).toBeGreaterThan(0);
  const mapped = new Set<number>();
  for (let i = 0; i < font.readUInt16BE(cmap + 2); i += 1) {
    const subtable = cmap + font.readUInt32BE(cmap + 4 + i * 8 + 4);
    if (font.readUInt16BE(subtable) !== 4) continue;
    const segments = font.readUInt16BE(subtable + 6) / 2;
    const ends = subtable + 14;
    const starts = ends + segments * 2 + 2;
    const deltas = starts + segments * 2;
    const offsets = deltas + segments * 2;
    for (let s = 0; s < segments; s += 1) {
      const start = font.readUInt16BE(starts + s * 2);
      const end = font.readUInt16BE(ends + s * 2);
      const delta = font.readInt16BE(deltas + s * 2);
      const rangeOffset = font.readUInt16BE(offsets + s * 2);
      for (let code = start; code <= end && code !== 0xffff; code += 1) {
        const glyph = rangeOffset === 0
          ? (code + delta) & 0xffff
          : font.readUInt16BE(offsets + s * 2 + rangeOffset + (code - start) * 2);
        if (glyph !== 0) mapped.add(code);
      }
    }
  }
  return mapped;
}

describe("the page's own pictures", () => {
  it("default skin is a 64 x 64 RGBA skin and the inline copy is the same file", () => {
    const skin = asset("./default-skin.png");
    expect(pngHeader(skin)).toEqual({ width: 64, height: 64, colourType: 6 });
    expect(DEFAULT_SKIN_PNG).toBe(`data:image/png;base64,${skin.toString("base64")}`);
  });

  it("logo mark is a 64 x 64 grey picture with alpha and the inline copy is the same file", () => {
    const logo = asset("./logo-mark.png");
    expect(pngHeader(logo)).toEqual({ width: 64, height: 64, colourType: 4 });
    expect(LOGO_MARK_PNG).toBe(`data:image/png;base64,${logo.toString("base64")}`);
    expect(asset("./logo-mark.svg").toString("utf8")).toMatch(/^<svg [^>]*viewBox="0 0 64 64"/);
  });
});

describe("the home photo", () => {
  it("is a JPEG of 5:3 at least 1500 x 900, small enough to ship", () => {
    const photo = asset("./home-photo.jpg");
    const { width, height } = jpegSize(photo);
    expect(width).toBeGreaterThanOrEqual(1500);
    expect(width * 3).toBe(height * 5);
    expect(photo.length).toBeLessThan(450_000);
  });
});

describe("the page's fonts", () => {
  it.each([
    "TeskSans-Regular-Latin",
    "TeskSans-Regular-CJK",
    "TeskSans-Medium-Latin",
    "TeskSans-Medium-CJK",
    "TeskSans-Demibold-Latin",
    "TeskSans-Demibold-CJK",
    "TeskLatin-Regular",
    "TeskLatin-Medium",
    "TeskLatin-Demibold",
    "TeskMono-Regular",
  ])("face %s is a WOFF2 file", (name) => {
    expect(asset(`./fonts/${name}.woff2`).toString("latin1", 0, 4)).toBe("wOF2");
  });

  it("icon font maps every named icon of the page to a glyph", () => {
    const font = asset("./fonts/Icon.ttf");
    expect(font.readUInt32BE(0)).toBe(0x00010000);
    const mapped = mappedCharacters(font);
    const missing = Object.entries(iconGlyphs).filter(([, character]) => !mapped.has(character.codePointAt(0)!));
    expect(missing).toEqual([]);
    expect(Object.keys(iconGlyphs)).toHaveLength(56);
  });
});
