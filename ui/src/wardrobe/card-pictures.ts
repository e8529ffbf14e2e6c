// The card pictures: a cape's front face and a skin's front view, drawn from
// the full picture into small canvases and handed back as data URLs.

async function loadImage(url: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = url;
  await image.decode();
  return image;
}

/** The front face's rectangle for a scale s: (s, s, 10 s, 16 s). */
export function capeFrontRect(scale: number) {
  return { x: scale, y: scale, width: 10 * scale, height: 16 * scale };
}

/** The canvas size of a cape front: at most 240 pixels wide. */
export function capeFrontSize(scale: number) {
  const f = Math.min(1, 240 / (10 * scale));
  return { width: Math.round(10 * scale * f), height: Math.round(16 * scale * f) };
}

export async function capeFront(url: string, frameWidth: number | null): Promise<string> {
  const image = await loadImage(url);
  const scale = (frameWidth ?? image.naturalWidth) / 64;
  const rect = capeFrontRect(scale);
  const size = capeFrontSize(scale);
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2D context");
  context.imageSmoothingEnabled = scale > 1;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, rect.x, rect.y, rect.width, rect.height, 0, 0, size.width, size.height);
  return canvas.toDataURL("image/png");
}

/** A piece of the skin copied to the front view: source rectangle, target corner, mirrored or not. */
export interface SkinPiece {
  sx: number;
  sy: number;
  w: number;
  h: number;
  dx: number;
  dy: number;
  mirror?: boolean;
}

export function skinFrontPieces(slim: boolean, tall: boolean): SkinPiece[] {
  const a = slim ? 3 : 4;
  const pieces: SkinPiece[] = [
    { sx: 8, sy: 8, w: 8, h: 8, dx: 4, dy: 0 },
    { sx: 20, sy: 20, w: 8, h: 12, dx: 4, dy: 8 },
    { sx: 44, sy: 20, w: a, h: 12, dx: 4 - a, dy: 8 },
    tall ? { sx: 36, sy: 52, w: a, h: 12, dx: 12, dy: 8 } : { sx: 44, sy: 20, w: a, h: 12, dx: 12, dy: 8, mirror: true },
    { sx: 4, sy: 20, w: 4, h: 12, dx: 4, dy: 20 },
    tall ? { sx: 20, sy: 52, w: 4, h: 12, dx: 8, dy: 20 } : { sx: 4, sy: 20, w: 4, h: 12, dx: 8, dy: 20, mirror: true },
    { sx: 40, sy: 8, w: 8, h: 8, dx: 4, dy: 0 },
  ];
  if (tall)
    pieces.push(
      { sx: 20, sy: 36, w: 8, h: 12, dx: 4, dy: 8 },
      { sx: 44, sy: 36, w: a, h: 12, dx: 4 - a, dy: 8 },
      { sx: 52, sy: 52, w: a, h: 12, dx: 12, dy: 8 },
      { sx: 4, sy: 36, w: 4, h: 12, dx: 4, dy: 20 },
      { sx: 4, sy: 52, w: 4, h: 12, dx: 8, dy: 20 },
    );
  return pieces;
}

const skinFronts = new Map<string, Promise<string>>();

export function skinFront(url: string, slim: boolean): Promise<string> {
  const cacheKey = `${slim ? "slim" : "classic"}:${url}`;
  const known = skinFronts.get(cacheKey);
  if (known) return known;
  const drawing = (async () => {
    const image = await loadImage(url);
    const canvas = document.createElement("canvas");
    canvas.width = 16;
    canvas.height = 32;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2D context");
    context.imageSmoothingEnabled = false;
    for (const piece of skinFrontPieces(slim, image.naturalHeight >= 64)) {
      context.save();
      if (piece.mirror) {
        context.translate(piece.dx * 2 + piece.w, 0);
        context.scale(-1, 1);
      }
      context.drawImage(image, piece.sx, piece.sy, piece.w, piece.h, piece.dx, piece.dy, piece.w, piece.h);
      context.restore();
    }
    return canvas.toDataURL("image/png");
  })();
  skinFronts.set(cacheKey, drawing);
  drawing.catch(() => skinFronts.delete(cacheKey));
  return drawing;
}
