import { describe, expect, it } from "vitest";
import { avatarScale, stageFit } from "./stage";

describe("stageFit", () => {
  it.each([
    // window, fit, stage, cover
    [1500, 900, 1, 1500, 900, 1],
    [1000, 600, 2 / 3, 1500, 900, 1],
    [1920, 1080, 1.2, 1600, 900, 1600 / 1500],
    [3000, 900, 1, 3000, 900, 2],
    [1500, 1800, 1, 1500, 1800, 2],
    [1200, 900, 0.8, 1500, 1125, 1.25],
  ])("fits a %i x %i window", (w, h, fit, width, height, cover) => {
    const stage = stageFit(w, h);
    expect(stage.fit).toBeCloseTo(fit, 10);
    expect(stage.width).toBeCloseTo(width, 9);
    expect(stage.height).toBeCloseTo(height, 9);
    expect(stage.cover).toBeCloseTo(cover, 10);
    // the smaller direction always shows the design exactly
    expect(Math.min(stage.width / 1500, stage.height / 900)).toBeCloseTo(1, 12);
  });

  it("grows the avatar with the stage by at most 15 %", () => {
    expect(avatarScale(stageFit(1500, 900).cover)).toBe(1);
    expect(avatarScale(stageFit(1920, 1080).cover)).toBeCloseTo(1.0667, 4);
    expect(avatarScale(stageFit(3000, 900).cover)).toBe(1.15);
  });
});
