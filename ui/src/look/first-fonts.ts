// The faces the first frame draws with. They are loaded before the first
// render, so its text shows at once instead of waiting invisible for its face
// (the faces block), and its first layout needs no stand-in font. The text
// face comes in a Latin and a CJK cut (fonts.css); only the cuts the first
// frame's language draws are loaded.

import type { Language } from "../texts/languages";

const FIRST_FACES = [
  "400 15px TeskSans",
  "500 15px TeskSans",
  "600 15px TeskSans",
  "400 15px TeskLatin",
  "500 15px TeskLatin",
  "600 15px TeskLatin",
  "400 15px TeskIcon",
];

/** A character of each cut the page draws in a language: the Latin one always, the CJK one in Chinese and Japanese. */
export function firstFrameText(language: Language | null): string {
  return language === null || language === "en_us" ? "a" : "a中";
}

/** The longest the first render waits for them; a face that takes longer is drawn when it comes, as before. */
const FIRST_FONTS_WAIT_MS = 1000;

/** Loads the first frame's faces for the text; resolves once they are in, or failed, or after the wait. */
export async function loadFirstFonts(
  text: string,
  fonts: FontFaceSet | undefined = globalThis.document?.fonts,
  waitMs = FIRST_FONTS_WAIT_MS,
): Promise<void> {
  if (!fonts || typeof fonts.load !== "function") return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)));
  const loaded = Promise.all(FIRST_FACES.map((face) => fonts.load(face, text).catch(() => []))).then(() => undefined);
  await Promise.race([loaded, waited]);
  clearTimeout(timer);
}
