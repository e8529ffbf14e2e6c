// The rules of the window-size fields: what typing keeps, what a commit
// reads, and how the other side follows at 16:9.

/** The longest number a size field takes, in digits. */
export const SIZE_DIGITS = 5;

/** What a size field keeps of typed text: its digits, at most five. */
export function sizeDigits(text: string): string {
  return text.replace(/[^0-9]/g, "").slice(0, SIZE_DIGITS);
}

/** The number a size field commits: the digits in base 10, 0 when empty. */
export function committedSize(text: string): number {
  const digits = sizeDigits(text);
  return digits === "" ? 0 : Number.parseInt(digits, 10);
}

/** How a size field shows a stored number: its digits, empty for 0 (the game's default). */
export function shownSize(value: number): string {
  return value > 0 ? String(value) : "";
}

export interface WindowSize {
  windowWidth: number;
  windowHeight: number;
}

/** A size with one side 0 is no size: both sides become 0. */
function wholeSize(width: number, height: number): WindowSize {
  return width === 0 || height === 0 ? { windowWidth: 0, windowHeight: 0 } : { windowWidth: width, windowHeight: height };
}

/** The size stored when a width is committed; an unset height follows at 16:9. */
export function sizeAfterWidth(width: number, height: number): WindowSize {
  return wholeSize(width, height === 0 ? Math.round((width * 9) / 16) : height);
}

/** The size stored when a height is committed; an unset width follows at 16:9. */
export function sizeAfterHeight(height: number, width: number): WindowSize {
  return wholeSize(width === 0 ? Math.round((height * 16) / 9) : width, height);
}
