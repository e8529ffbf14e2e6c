import { describe, expect, it } from "vitest";
import { BitmapFont, drawHud, guiScale } from "./hud";
import type { PackLook, PictureSource, Sprite } from "./look-types";

interface Draw {
  image: unknown;
  source: number[];
  target: number[];
}

function recordingCanvas(width: number, height: number) {
  const draws: Draw[] = [];
  const context = {
    setTransform() {},
    clearRect() {},
    save() {},
    restore() {},
    transform() {},
    fillRect() {},
    imageSmoothingEnabled: true,
    drawImage(image: unknown, ...rest: number[]) {
      draws.push({ image, source: rest.slice(0, 4), target: rest.slice(4) });
    },
  };
  const canvas = { width, height, getContext: () => context } as unknown as HTMLCanvasElement;
  return { canvas, draws };
}

const sprite = (name: string, size = 256, missing = false): Sprite => ({
  image: { name, width: size, height: size } as unknown as PictureSource,
  width: size,
  height: size,
  frames: [{ index: 0, time: 1 }],
  fromPack: false,
  missing,
});

function look(icons = 256): PackLook {
  return {
    game: true,
    models: {},
    sprites: { "gui/icons": sprite("icons", icons), "gui/widgets": sprite("widgets") },
    changed: 0,
    shown: 2,
  };
}

const values = { slot: 2, items: [], health: 17, food: 20, armor: 13, xp: 0.45, level: 7, crosshair: true };

function draw(overrides: Partial<typeof values> = {}, icons = 256) {
  const hud = recordingCanvas(1280, 720);
  const cross = recordingCanvas(1280, 720);
  drawHud(hud.canvas, cross.canvas, look(icons), { ...values, ...overrides }, 1);
  const from = (u: number, v: number) => hud.draws.filter((d) => d.source[0] === u && d.source[1] === v).length;
  return { hud: hud.draws, cross: cross.draws, from };
}

describe("guiScale", () => {
  it("grows while both sides leave room for the next scale", () => {
    expect([guiScale(1280, 720), guiScale(1920, 1080), guiScale(9, 500), guiScale(640, 480), guiScale(4000, 4000)]).toEqual([3, 4, 0, 2, 6]);
  });
});

describe("drawHud", () => {
  it("draws hearts, armour, food and the experience bar from their counts", () => {
    const { from, hud, cross } = draw();
    expect([from(16, 0), from(52, 0), from(61, 0)]).toEqual([10, 8, 1]);
    expect([from(34, 9), from(25, 9), from(16, 9)]).toEqual([6, 1, 3]);
    expect([from(16, 27), from(52, 27), from(61, 27)]).toEqual([10, 10, 0]);
    expect(hud.find((d) => d.source[1] === 69)?.source).toEqual([0, 69, 82, 5]);
    // 1280 x 720 at scale 3: the scaled screen is 427 x 240, the hotbar at its foot.
    expect(hud.find((d) => d.source[1] === 0 && d.source[2] === 182)?.target).toEqual([213 - 91, 240 - 22, 182, 22]);
    expect(hud.find((d) => d.source[1] === 22)?.target).toEqual([213 - 91 - 1 + 40, 240 - 23, 24, 22]);
    expect(cross[0].target).toEqual([213 - 7, 120 - 7, 16, 16]);
  });

  it("leaves out the armour row at 0 and the crosshair when asked", () => {
    const { from, cross } = draw({ armor: 0, crosshair: false, health: 20, food: 1 });
    expect(from(16, 9) + from(25, 9) + from(34, 9)).toBe(0);
    expect(cross).toEqual([]);
    expect([from(52, 0), from(61, 27)]).toEqual([10, 1]);
  });

  it("samples a larger picture at the same places scaled", () => {
    const { hud } = draw({}, 512);
    expect(hud.find((d) => (d.image as { name: string }).name === "icons" && d.target[2] === 9)?.source).toEqual([32, 0, 18, 18]);
  });

  it("draws nothing on a canvas under 10 pixels", () => {
    const hud = recordingCanvas(9, 720);
    const cross = recordingCanvas(9, 720);
    drawHud(hud.canvas, cross.canvas, look(), values, 1);
    expect(hud.draws.length + cross.draws.length).toBe(0);
  });
});

describe("BitmapFont", () => {
  it("measures glyphs from their rightmost column", () => {
    // An 128 x 128 font: "1" (code 49) is 3 pixels wide, "4" (code 52) 5, everything else empty.
    const wide: Record<number, number> = { 49: 3, 52: 5 };
    const font = new BitmapFont(sprite("font", 128), (x, y) => {
      const code = Math.floor(y / 8) * 16 + Math.floor(x / 8);
      return x % 8 < (wide[code] ?? 0) ? 255 : 0;
    });
    expect([font.widthOf(32), font.widthOf(49), font.widthOf(52), font.widthOf(65), font.widthOf(300)]).toEqual([4, 4, 6, 1, 6]);
    expect(font.textWidth("41")).toBe(10);
  });
});
