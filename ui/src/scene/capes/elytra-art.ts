// Whether a cape picture carries its own elytra art, and wings painted from
// the cape's front for pictures that do not.

export interface CapePixels {
  width: number;
  height: number;
  data: Uint8ClampedArray | Uint8Array;
}

/** Counts the texels of the wing area that differ from the background reference. */
export function hasElytraArt(pixels: CapePixels): boolean {
  const k = pixels.width / 64;
  if (!(k > 0)) return false;
  const at = (x: number, y: number) => (Math.floor(y) * pixels.width + Math.floor(x)) * 4;
  const reference = at(60 * k, 28 * k);
  const { data } = pixels;
  const [rr, rg, rb, ra] = [data[reference]!, data[reference + 1]!, data[reference + 2]!, data[reference + 3]!];
  let count = 0;
  const left = 24 * k;
  const top = 2 * k;
  for (let y = top; y < top + 20 * k; y++) {
    for (let x = left; x < left + 22 * k; x++) {
      const offset = x - left;
      if (offset >= 10 * k && offset < 12 * k) continue; // the gap between the wings
      const p = at(x, y);
      if (data[p + 3]! < 32) continue;
      const differs = ra < 32 || Math.abs(data[p]! - rr) + Math.abs(data[p + 1]! - rg) + Math.abs(data[p + 2]! - rb) > 24;
      if (differs) count++;
    }
  }
  return count >= 8 * k * k;
}

/** Reading the canvas may fail (a tainted canvas): that counts as no elytra art. */
export function canvasHasElytraArt(canvas: HTMLCanvasElement): boolean {
  try {
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context || canvas.width < 64) return false;
    return hasElytraArt(context.getImageData(0, 0, canvas.width, canvas.height));
  } catch {
    return false;
  }
}

/** Paints wings from the cape's front, edges, top and bottom; units of k = width / 64. */
export function paintElytraFromCape(canvas: HTMLCanvasElement): void {
  const context = canvas.getContext("2d");
  if (!context) return;
  const k = canvas.width / 64;
  const copy = (sx: number, sy: number, sw: number, sh: number, dx: number, dy: number, dw: number, dh: number) =>
    context.drawImage(canvas, sx * k, sy * k, sw * k, sh * k, dx * k, dy * k, dw * k, dh * k);
  context.imageSmoothingEnabled = false;
  context.clearRect(22 * k, 0, 24 * k, 22 * k);
  copy(1, 1, 10, 16, 24, 2, 10, 20);
  copy(1, 1, 10, 16, 36, 2, 10, 20);
  copy(0, 1, 1, 16, 22, 2, 2, 20);
  copy(11, 1, 1, 16, 34, 2, 2, 20);
  copy(1, 0, 10, 1, 24, 0, 10, 2);
  copy(11, 0, 10, 1, 34, 0, 10, 2);
}
