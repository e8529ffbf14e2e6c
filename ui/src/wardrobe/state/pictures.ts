// The checks that turn a picked file into a cape draft's picture or a skin
// upload. Decoding is handed in so the checks run without a browser.

import type { CapeAnimation } from "../../service/types";
import { bytesToBase64, type ConvertedGif } from "../codec/convert";

export const CAPE_PNG_LIMIT = 2 * 1024 * 1024;
export const SKIN_PNG_LIMIT = 1024 * 1024;
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

/** A picked file: a `File` in the page and in tests. */
export type PickedFile = File;

/** A failure with a message key's code, like the back end's failures. */
export interface PictureFailure {
  code: string;
  detail?: string;
}

/** Reads a picture's size from its bytes in base64; rejects when it does not decode. */
export type DecodePicture = (pngBase64: string, type: string) => Promise<{ width: number; height: number }>;

export type ConvertGif = (file: PickedFile) => Promise<ConvertedGif>;

export interface PreparedCape {
  src: string;
  animation: CapeAnimation | null;
  pngBase64: string;
  width: number;
  height: number;
  bytes: number;
}

const failure = (code: string, detail?: string): PictureFailure => (detail === undefined ? { code } : { code, detail });

export function isAnimatedFile(file: { name: string; type: string }): boolean {
  return file.type === "image/gif" || file.name.toLowerCase().endsWith(".gif");
}

function startsWithPngSignature(bytes: Uint8Array): boolean {
  return bytes.length >= PNG_SIGNATURE.length && PNG_SIGNATURE.every((value, i) => bytes[i] === value);
}

async function decodedSize(decode: DecodePicture, base64: string, type: string) {
  try {
    return await decode(base64, type);
  } catch {
    return null;
  }
}

export async function prepareCapeImage(file: PickedFile, decode: DecodePicture, convertGif: ConvertGif): Promise<PreparedCape> {
  if (isAnimatedFile(file)) {
    const gif = await convertGif(file);
    return {
      src: `data:image/png;base64,${gif.pngBase64}`,
      animation: { frames: gif.frames, frameWidth: gif.frameWidth, frameHeight: gif.frameHeight, delays: gif.delays },
      pngBase64: gif.pngBase64,
      width: gif.frameWidth,
      height: gif.frameHeight,
      bytes: file.size,
    };
  }
  if (file.size > CAPE_PNG_LIMIT) throw failure("cape.png.tooLarge");
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!startsWithPngSignature(bytes)) throw failure("cape.png.notPng");
  const pngBase64 = bytesToBase64(bytes);
  const size = await decodedSize(decode, pngBase64, "image/png");
  if (!size) throw failure("cape.png.notPng");
  const detail = `${size.width}\u00d7${size.height}`;
  if (size.width !== size.height * 2) throw failure("cape.png.ratio", detail);
  if (size.width < 64 || size.width > 4096) throw failure("cape.png.size", detail);
  return { src: `data:image/png;base64,${pngBase64}`, animation: null, pngBase64, width: size.width, height: size.height, bytes: file.size };
}

/** The skin's bytes in base64, or the failure "skin.invalid". */
export async function prepareSkin(file: PickedFile, decode: DecodePicture): Promise<string> {
  const invalid = failure("skin.invalid");
  if (file.size > SKIN_PNG_LIMIT) throw invalid;
  if (!file.name.toLowerCase().endsWith(".png") && file.type !== "image/png") throw invalid;
  const pngBase64 = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
  const size = await decodedSize(decode, pngBase64, "image/png");
  if (!size || size.width !== 64 || (size.height !== 64 && size.height !== 32)) throw invalid;
  return pngBase64;
}

/** The page's decoder: the browser's own. */
export const browserDecodePicture: DecodePicture = async (pngBase64, type) => {
  const image = new Image();
  image.src = `data:${type};base64,${pngBase64}`;
  await image.decode();
  return { width: image.naturalWidth, height: image.naturalHeight };
};
