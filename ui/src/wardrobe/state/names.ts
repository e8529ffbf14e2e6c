// Names taken from picked files. Lengths count code points, as the back end
// does, so a cut never splits a surrogate pair into a lone half.

export const CAPE_NAME_LIMIT = 40;
export const SKIN_NAME_LIMIT = 32;

/** The first `limit` code points of a text. */
export function cutToCodePoints(text: string, limit: number): string {
  const points = Array.from(text);
  return points.length <= limit ? text : points.slice(0, limit).join("");
}

function withoutExtension(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

// Control characters and the game's formatting sign have no place in a cape name.
// eslint-disable-next-line no-control-regex -- the control characters are what it removes
const UNWANTED_IN_CAPE_NAME = /[\u0000-\u001f\u007f§]/gu;

export function capeNameFromFile(file: { name: string }): string {
  return cutToCodePoints(withoutExtension(file.name).replace(UNWANTED_IN_CAPE_NAME, "").trim(), CAPE_NAME_LIMIT);
}

export function skinNameFromFile(file: { name: string }): string {
  return cutToCodePoints(withoutExtension(file.name).trim(), SKIN_NAME_LIMIT);
}
