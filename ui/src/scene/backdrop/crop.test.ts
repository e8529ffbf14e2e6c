import { describe, expect, it } from "vitest";
import { cameraFor } from "./camera";
import { aspectCorrection, cropRect, footOffset, viewWindow } from "./crop";

describe("cropRect", () => {
  it.each([
    // photo size -> source rectangle, canvas size
    [1500, 900, { sx: 0, sy: 0, sw: 1500, sh: 900, width: 1500, height: 900 }],
    [1920, 1080, { sx: 60, sy: 0, sw: 1800, sh: 1080, width: 1800, height: 1080 }],
    [1000, 1000, { sx: 0, sy: 200, sw: 1000, sh: 600, width: 1000, height: 600 }],
    [800, 1600, { sx: 0, sy: 560, sw: 800, sh: 480, width: 800, height: 480 }],
    [5000, 3000, { sx: 0, sy: 0, sw: 5000, sh: 3000, width: 2400, height: 1440 }],
    [3841, 1000, { sx: (3841 - 5000 / 3) / 2, sy: 0, sw: 5000 / 3, sh: 1000, width: 1667, height: 1000 }],
  ])("%i x %i", (width, height, expected) => {
    const rect = cropRect(width, height);
    for (const [key, value] of Object.entries(expected)) {
      expect(rect[key as keyof typeof rect]).toBeCloseTo(value, 6);
    }
  });
});

const home = cameraFor("home", 1);
const studio = cameraFor("studio", 1);
/** The picture point under the avatar's foot (1126, 655 of the design stage). */
const underFoot = (w: ReturnType<typeof viewWindow>) => ({
  x: w.x + w.width * (1126 / 1500),
  y: w.y + w.height * (655 / 900),
});

describe("viewWindow", () => {
  it("shows the home window of the default picture on the design stage", () => {
    const { mx, my } = aspectCorrection(1500, 900);
    const w = viewWindow(home, mx, my, null);
    expect([w.width, w.height, w.x, w.y].map((v) => +v.toFixed(4))).toEqual([0.8065, 0.8065, 0.02, 0.1935]);
  });

  it("crops a 4:3 stage at the sides, three quarters from the left", () => {
    const { mx, my } = aspectCorrection(1500, 1125);
    expect(mx).toBeCloseTo(0.8, 12);
    expect(my).toBe(1);
    const wide = viewWindow(home, 1, 1, null);
    const narrow = viewWindow(home, mx, my, null);
    const cut = wide.width - narrow.width;
    expect(narrow.x - wide.x).toBeCloseTo(cut * (1126 / 1500), 9);
    expect(narrow.x - wide.x).toBeCloseTo(cut * 0.75, 3);
    expect(narrow.y).toBe(wide.y);
  });

  it.each([
    [1500, 1125],
    [3000, 900],
    [900, 1500],
    [1600, 900],
  ])("keeps the foot on the same spot of the photo on a %i x %i stage", (width, height) => {
    const { mx, my } = aspectCorrection(width, height);
    for (const camera of [home, studio]) {
      const expected = underFoot(viewWindow(camera, 1, 1, null));
      const actual = underFoot(viewWindow(camera, mx, my, null));
      expect(actual.x).toBeCloseTo(expected.x, 9);
      expect(actual.y).toBeCloseTo(expected.y, 9);
    }
  });

  it("does not shift a custom photo whose foot point is the default one", () => {
    expect(viewWindow(home, 1, 1, footOffset({ x: 0.625, y: 0.78 }))).toEqual(viewWindow(home, 1, 1, null));
  });

  it("shifts a photo with its foot at (0.9, 0.9) only as far as its edge", () => {
    const shift = footOffset({ x: 0.9, y: 0.9 });
    for (const camera of [home, studio, cameraFor("page", 0.46)]) {
      for (const [mx, my] of [
        [1, 1],
        [0.8, 1],
        [1, 0.6],
      ] as const) {
        const w = viewWindow(camera, mx, my, shift);
        expect(w.x).toBeGreaterThanOrEqual(0);
        expect(w.y).toBeGreaterThanOrEqual(0);
        expect(w.x + w.width).toBeLessThanOrEqual(1 + 1e-9);
        expect(w.y + w.height).toBeLessThanOrEqual(1 + 1e-9);
      }
    }
    // At the home zoom the wanted shift is more than the room: the window sits on the corner.
    const w = viewWindow(home, 1, 1, shift);
    expect(w.x + w.width).toBeCloseTo(1, 9);
    expect(w.y + w.height).toBeCloseTo(1, 9);
    // A small shift fits and is taken in full.
    const small = viewWindow(studio, 1, 1, footOffset({ x: 0.7, y: 0.8 }));
    expect(small.x).toBeCloseTo(studio.ox + 0.075, 9);
    expect(small.y).toBeCloseTo(studio.oy + 0.02, 9);
  });
});
