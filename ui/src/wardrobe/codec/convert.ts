// The codec's entry point: a GIF file in, the strip the cape draft keeps out.

import { composeFrames } from "./compose";
import { animatedCapeLimits, CapeGifError } from "./limits";
import { encodePngStrip } from "./png-strip";

export interface ConvertedGif {
  pngBase64: string;
  frames: number;
  frameWidth: number;
  frameHeight: number;
  delays: number[];
}

const BASE64_SLICE = 32_768;

/** Standard base64, built in slices so no call gets more arguments than an engine allows. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + BASE64_SLICE));
  }
  return btoa(binary);
}

export async function convertGif(file: Blob): Promise<ConvertedGif> {
  if (file.size > animatedCapeLimits.sourceBytes) throw new CapeGifError("cape.gif.tooLarge");
  const bytes = new Uint8Array(await file.arrayBuffer());
  const composed = composeFrames(bytes);
  const png = await encodePngStrip(composed);
  return {
    pngBase64: bytesToBase64(png),
    frames: composed.frames,
    frameWidth: composed.frameWidth,
    frameHeight: composed.frameHeight,
    delays: composed.delays,
  };
}
