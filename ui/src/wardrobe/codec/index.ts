// Animated capes: a GIF becomes one PNG strip of complete frames.

export { convertGif, type ConvertedGif } from "./convert";
export { parseGif, type GifFrame, type ParsedGif } from "./gif-parse";
export { decodeLzw } from "./lzw";
export { composeFrames, type ComposedFrames } from "./compose";
export { encodePngStrip } from "./png-strip";
export { animatedCapeLimits, CapeGifError, clampDelay, type CapeGifCode } from "./limits";
