// Pictures the preview service draws instead of fetching: sample photos and
// screenshots, cape textures and resource-pack textures. Each is a canvas
// turned into a PNG data URL.

function canvas(width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const element = document.createElement("canvas");
  element.width = width;
  element.height = height;
  const context = element.getContext("2d");
  if (!context) throw { code: "unknown", detail: "no 2D canvas" };
  return [element, context];
}

const hsl = (h: number, s: number, l: number) => `hsl(${h % 360}, ${s}%, ${l}%)`;

/** The number after "sample-" in a path, or 0 when there is none. */
export function sampleNumber(path: string): number {
  const match = /sample-(\d+)/.exec(path);
  return match ? Number(match[1]) : 0;
}

/** A landscape-like picture 16:9 whose colours follow the path's sample number. */
export function previewPicture(path: string, width = 640): string {
  const height = Math.round((width * 9) / 16);
  const [element, context] = canvas(width, height);
  const f = (sampleNumber(path) * 47) % 360;
  const gradient = context.createLinearGradient(0, 0, 0, height);
  gradient.addColorStop(0, hsl(f, 60, 62));
  gradient.addColorStop(1, hsl((f + 40) % 360, 50, 30));
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  context.fillStyle = hsl((f + 120) % 360, 35, 24);
  const step = width / 16;
  for (let column = 0; column < 16; column += 1) {
    const g = column * step;
    const top = height * (0.62 + ((g * 7) % 5) / 40);
    context.fillRect(g, top, step + 1, height - top);
  }
  return element.toDataURL("image/png");
}

/** A cape strip of `frames` frames (64 x 32 each) coloured by the key. */
export function drawCapePicture(key: string, frames: number): string {
  const [element, context] = canvas(64, 32 * frames);
  let sum = 0;
  for (const char of key) sum += char.charCodeAt(0);
  const c = (sum * 7) % 360;
  const official = /^official:(\d+)$/.exec(key);
  for (let m = 0; m < frames; m += 1) {
    const y = 32 * m;
    context.fillStyle = hsl(c, 55, 34);
    context.fillRect(0, y, 64, 32);
    context.fillStyle = hsl((c + 40) % 360, 70, 62);
    const barY = y + 1 + ((2 * m) % 16);
    context.fillRect(1, barY, 10, 3);
    context.fillRect(12, barY, 10, 3);
    if (official) {
      const p = (c + Number(official[1]) * 95) % 360;
      for (const x of [24, 36]) {
        context.fillStyle = hsl(p, 70, 58);
        context.fillRect(x, y + 2, 10, 20);
        context.fillStyle = hsl(p, 60, 22);
        context.fillRect(x + 2, y + 5, 6, 13);
      }
    }
  }
  return element.toDataURL("image/png");
}

function textureSize(path: string): [number, number] {
  if (/widgets|icons|gui\/bars/.test(path)) return [256, 256];
  if (/font\//.test(path)) return [128, 128];
  if (/models\/armor\//.test(path)) return [64, 32];
  if (/fire_layer/.test(path)) return [16, 512];
  return [16, 16];
}

/** A drawn texture for a resource-pack path: a checker of two tones of a hue made from the path. */
export function drawPackTexture(path: string, hueShift: number): string {
  const [width, height] = textureSize(path);
  const [element, context] = canvas(width, height);
  let hash = 0;
  for (const char of path) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  const hue = (hash + hueShift) % 360;
  const cell = Math.max(1, Math.floor(width / 8));
  for (let y = 0; y < height; y += cell) {
    for (let x = 0; x < width; x += cell) {
      context.fillStyle = hsl(hue, 55, ((x + y) / cell) % 2 === 0 ? 48 : 36);
      context.fillRect(x, y, cell, cell);
    }
  }
  if (/hearts|heart/.test(path)) {
    context.fillStyle = hsl(0, 80, 50);
    context.fillRect(1, 1, 7, 6);
  }
  return element.toDataURL("image/png");
}
