// The bounds an animated cape must keep, and the one failure the codec raises.

export const animatedCapeLimits = {
  sourceBytes: 4 * 1024 * 1024,
  pngBytes: 2 * 1024 * 1024,
  minFrames: 2,
  maxFrames: 64,
  minWidth: 64,
  maxWidth: 512,
  maxPixels: 2_097_152,
  minDelay: 2,
  maxDelay: 100,
  defaultDelay: 10,
} as const;

export type CapeGifCode =
  | "cape.gif.tooLarge"
  | "cape.gif.broken"
  | "cape.gif.frames"
  | "cape.gif.ratio"
  | "cape.gif.size"
  | "cape.gif.pixels"
  | "cape.gif.pngTooLarge";

/** A GIF that cannot become a cape: `code` is the message key, `detail` fills its "{0}". */
export class CapeGifError extends Error {
  readonly code: CapeGifCode;
  readonly detail: string;

  constructor(code: CapeGifCode, detail = "") {
    super(detail ? `${code}: ${detail}` : code);
    this.name = "CapeGifError";
    this.code = code;
    this.detail = detail;
  }
}

export function broken(): CapeGifError {
  return new CapeGifError("cape.gif.broken");
}

/** A frame delay in hundredths of a second as playback uses it: 0 and 1 mean "unset". */
export function clampDelay(delay: number): number {
  if (delay === 0 || delay === 1) return animatedCapeLimits.defaultDelay;
  return Math.min(animatedCapeLimits.maxDelay, Math.max(animatedCapeLimits.minDelay, delay));
}

/** Width and height as the error texts show them, "128×64". */
export function sizeText(width: number, height: number): string {
  return `${width}\u00d7${height}`;
}
