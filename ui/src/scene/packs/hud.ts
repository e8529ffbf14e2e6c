// The game's heads-up display drawn from the look's interface pictures and
// font, and the small inventory icons of items and blocks.

import type { PackLook, ResolvedModel, Sprite } from "./look-types";

export interface HudItem {
  model: string;
  count: number;
}

export interface HudValues {
  slot: number;
  items: readonly HudItem[];
  /** Half-icon units, 0-20. */
  health: number;
  food: number;
  armor: number;
  /** 0-1. */
  xp: number;
  level: number;
  crosshair: boolean;
}

/** The GUI scale of a canvas of W x H CSS pixels; 0 when it is too small to draw on. */
export function guiScale(width: number, height: number): number {
  if (width < 10 || height < 10) return 0;
  let scale = 1;
  while (scale < 6 && width / (scale + 1) >= 320 && height / (scale + 1) >= 240) scale += 1;
  return scale;
}

/** A usable interface picture: present and not the placeholder. */
function usable(look: PackLook, name: string): Sprite | null {
  const sprite = look.sprites[name];
  return sprite && !sprite.missing ? sprite : null;
}

type Context = CanvasRenderingContext2D;

/** Draws (u, v, w, h) of a 256-based picture at (x, y) in the scaled space. */
function blit(context: Context, sprite: Sprite | undefined, u: number, v: number, w: number, h: number, x: number, y: number) {
  if (!sprite) return;
  const k = sprite.image.width / 256;
  context.drawImage(sprite.image, u * k, v * k, w * k, h * k, x, y, w, h);
}

export class BitmapFont {
  readonly widths: number[] = [];
  private readonly cellWidth: number;
  private readonly cellHeight: number;
  private readonly tinted = new Map<string, HTMLCanvasElement>();

  constructor(private readonly sprite: Sprite, alphaAt: (x: number, y: number) => number) {
    this.cellWidth = sprite.image.width / 16;
    this.cellHeight = sprite.image.height / 16;
    for (let code = 0; code < 256; code += 1) {
      if (code === 32) {
        this.widths.push(4);
        continue;
      }
      const left = (code % 16) * this.cellWidth;
      const top = Math.floor(code / 16) * this.cellHeight;
      let p = 0;
      for (let column = this.cellWidth - 1; column >= 0 && p === 0; column -= 1) {
        for (let row = 0; row < this.cellHeight; row += 1) {
          if (alphaAt(left + column, top + row) > 0) {
            p = column + 1;
            break;
          }
        }
      }
      this.widths.push(Math.floor(0.5 + (p * 8) / this.cellWidth) + 1);
    }
  }

  widthOf(code: number): number {
    return code > 255 ? 6 : this.widths[code];
  }

  textWidth(text: string): number {
    let width = 0;
    for (const char of text) width += this.widthOf(char.codePointAt(0) ?? 0);
    return width;
  }

  private tint(colour: string): HTMLCanvasElement {
    const known = this.tinted.get(colour);
    if (known) return known;
    const canvas = document.createElement("canvas");
    canvas.width = this.sprite.image.width;
    canvas.height = this.sprite.image.height;
    const context = canvas.getContext("2d");
    if (context) {
      context.drawImage(this.sprite.image, 0, 0);
      context.globalCompositeOperation = "multiply";
      context.fillStyle = colour;
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.globalCompositeOperation = "destination-in";
      context.drawImage(this.sprite.image, 0, 0);
    }
    this.tinted.set(colour, canvas);
    return canvas;
  }

  write(context: Context, text: string, x: number, y: number, colour: string): void {
    const picture = this.tint(colour);
    for (const char of text) {
      const code = char.codePointAt(0) ?? 0;
      const width = this.widthOf(code);
      if (code !== 32 && code <= 255) {
        const left = (code % 16) * this.cellWidth;
        const top = Math.floor(code / 16) * this.cellHeight;
        const sourceWidth = ((width - 1) * this.cellWidth) / 8;
        context.drawImage(picture, left, top, sourceWidth, this.cellHeight, x, y, width - 1, 8);
      }
      x += width;
    }
  }

  writeWithShadow(context: Context, text: string, x: number, y: number): void {
    this.write(context, text, x + 1, y + 1, "#3f3f3f");
    this.write(context, text, x, y, "#ffffff");
  }
}

/** The alpha of a picture's pixels, read once through a canvas. */
export function pictureAlpha(sprite: Sprite): (x: number, y: number) => number {
  const canvas = document.createElement("canvas");
  canvas.width = sprite.image.width;
  canvas.height = sprite.image.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return () => 0;
  context.drawImage(sprite.image, 0, 0);
  let data: Uint8ClampedArray;
  try {
    data = context.getImageData(0, 0, canvas.width, canvas.height).data;
  } catch {
    return () => 0;
  }
  return (x, y) => data[(y * canvas.width + x) * 4 + 3];
}

const fonts = new WeakMap<Sprite, BitmapFont>();
function fontOf(look: PackLook): BitmapFont | null {
  const sprite = usable(look, "font/ascii");
  if (!sprite) return null;
  let font = fonts.get(sprite);
  if (!font) {
    font = new BitmapFont(sprite, pictureAlpha(sprite));
    fonts.set(sprite, font);
  }
  return font;
}

function drawFirstFrame(context: Context, sprite: Sprite, x: number, y: number, w: number, h: number) {
  context.drawImage(sprite.image, 0, 0, sprite.width, sprite.height, x, y, w, h);
}

const A = 7.07;
const B = 3.54;
const C = 8.66;

/** A model's inventory icon in the 16 x 16 square at (x, y). */
export function drawItemIcon(context: Context, look: PackLook, model: ResolvedModel | undefined, x: number, y: number): void {
  if (!model) return;
  if (model.generated) {
    for (const layer of ["layer0", "layer1"]) {
      const sprite = look.sprites[model.textures[layer]];
      if (sprite) drawFirstFrame(context, sprite, x, y, 16, 16);
    }
    return;
  }
  const element = model.elements[0];
  if (!element) return;
  const top = { x: x + 8, y: y + 0.14 };
  const faces: [string, [number, number], [number, number], [number, number], number][] = [
    ["up", [top.x, top.y], [A, B], [-A, B], 1],
    ["north", [top.x - A, top.y + B], [A, B], [0, C], 0.8],
    ["east", [top.x, top.y + 2 * B], [A, -B], [0, C], 0.6],
  ];
  for (const [name, origin, e1, e2, brightness] of faces) {
    const texture = element.faces[name as "up"]?.texture;
    const sprite = texture ? look.sprites[texture] : undefined;
    if (!sprite) continue;
    context.save();
    context.transform(e1[0], e1[1], e2[0], e2[1], origin[0], origin[1]);
    context.drawImage(sprite.image, 0, 0, sprite.width, sprite.height, -0.01, -0.01, 1.02, 1.02);
    if (brightness < 1) {
      context.fillStyle = `rgba(0,0,0,${1 - brightness})`;
      context.fillRect(-0.01, -0.01, 1.02, 1.02);
    }
    context.restore();
  }
}

/** Clears both canvases and draws the display for the values. */
export function drawHud(
  hud: HTMLCanvasElement,
  crosshair: HTMLCanvasElement,
  look: PackLook,
  values: HudValues,
  pixelRatio: number,
): void {
  const width = hud.width / pixelRatio;
  const height = hud.height / pixelRatio;
  const contexts = [hud.getContext("2d"), crosshair.getContext("2d")];
  for (const context of contexts) {
    if (!context) continue;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, hud.width, hud.height);
  }
  const scale = guiScale(width, height);
  const [context, cross] = contexts;
  if (!context || !cross || scale === 0) return;
  for (const c of contexts) {
    c!.setTransform(scale * pixelRatio, 0, 0, scale * pixelRatio, 0, 0);
    c!.imageSmoothingEnabled = false;
  }
  const w = Math.ceil(width / scale);
  const h = Math.ceil(height / scale);
  const cx = Math.floor(w / 2);
  const icons = look.sprites["gui/icons"];
  const widgets = look.sprites["gui/widgets"];
  if (values.crosshair && usable(look, "gui/icons")) blit(cross, icons, 0, 0, 16, 16, cx - 7, Math.floor(h / 2) - 7);

  blit(context, widgets, 0, 0, 182, 22, cx - 91, h - 22);
  blit(context, widgets, 0, 22, 24, 22, cx - 91 - 1 + values.slot * 20, h - 22 - 1);
  const font = fontOf(look);
  values.items.forEach((item, i) => {
    const ix = cx - 90 + i * 20 + 2;
    const iy = h - 16 - 3;
    drawItemIcon(context, look, look.models[item.model], ix, iy);
    if (item.count > 1 && font) {
      const text = String(item.count);
      font.writeWithShadow(context, text, ix + 19 - 2 - font.textWidth(text), iy + 6 + 3);
    }
  });

  blit(context, icons, 0, 64, 182, 5, cx - 91, h - 29);
  const filled = Math.floor(values.xp * 183);
  if (filled > 0) blit(context, icons, 0, 69, filled, 5, cx - 91, h - 29);
  if (font) {
    const text = String(values.level);
    const x = Math.floor((w - font.textWidth(text)) / 2);
    const y = h - 31 - 4;
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) font.write(context, text, x + dx, y + dy, "#000000");
    font.write(context, text, x, y, "#80ff20");
  }

  const row = h - 39;
  for (let i = 0; i < 10; i += 1) {
    const half = 2 * i + 1;
    const heartX = cx - 91 + i * 8;
    blit(context, icons, 16, 0, 9, 9, heartX, row);
    if (half < values.health) blit(context, icons, 52, 0, 9, 9, heartX, row);
    else if (half === values.health) blit(context, icons, 61, 0, 9, 9, heartX, row);
    if (values.armor > 0) {
      const u = half < values.armor ? 34 : half === values.armor ? 25 : 16;
      blit(context, icons, u, 9, 9, 9, heartX, row - 10);
    }
    const foodX = cx + 91 - i * 8 - 9;
    blit(context, icons, 16, 27, 9, 9, foodX, row);
    if (half < values.food) blit(context, icons, 52, 27, 9, 9, foodX, row);
    else if (half === values.food) blit(context, icons, 61, 27, 9, 9, foodX, row);
  }
}
