// The faces the first frame draws with. They are loaded before the first
// render, so its text shows at once instead of waiting invisible for its face
// (the faces block), and its first layout needs no stand-in font.

const FIRST_FACES = ["400 15px TeskSans", "500 15px TeskSans", "600 15px TeskSans", "400 15px TeskIcon"];

/** Loads the first frame's faces; one that fails is drawn later, as before. */
export async function loadFirstFonts(fonts: FontFaceSet | undefined = globalThis.document?.fonts): Promise<void> {
  if (!fonts || typeof fonts.load !== "function") return;
  await Promise.all(FIRST_FACES.map((face) => fonts.load(face).catch(() => [])));
}
