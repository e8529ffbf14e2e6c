import { describe, expect, it } from "vitest";
import { backdropMode, HitPress, photoChoice, requestedAction } from "./stage-feed";

describe("what the stage feeds", () => {
  it.each([
    ["logs", "run", true, "page", false],
    ["home", "idle", true, "studio", false],
    ["home", "idle", false, "home", false],
    ["home", "check", false, "launch", false],
    ["home", "launch", false, "launch", false],
    ["home", "run", false, "run", true],
  ] as const)("page %s, dock %s, wardrobe %s -> %s", (page, dock, studio, name, pause) => {
    expect(backdropMode(page, dock, studio)).toEqual({ name, pause });
  });

  it("takes the home scene's action only on the default photo with idle picked and the wardrobe closed", () => {
    expect(requestedAction("idle", "dance", false, false)).toBe("dance");
    expect(requestedAction("walk", "dance", false, false)).toBe("walk");
    expect(requestedAction("idle", "dance", true, false)).toBe("idle");
    expect(requestedAction("idle", "dance", false, true)).toBe("idle");
    expect(requestedAction("idle", null, false, false)).toBe("idle");
  });

  it("prefers the player's backdrop, then the home scene's photo", () => {
    const foot = { x: 0.4, y: 0.8 };
    expect(photoChoice("own.png", foot, { photo: "scene.jpg", footX: 0.5 })).toEqual({ src: "own.png", foot });
    expect(photoChoice(null, foot, { photo: "scene.jpg", footX: 0.5 })).toEqual({ src: "scene.jpg", foot: { x: 0.5, y: 0 } });
    expect(photoChoice(null, foot, null)).toBeNull();
  });
});

describe("a press on the figure", () => {
  it("stays a click up to 6 px sideways", () => {
    const press = new HitPress(100);
    press.move(104);
    press.move(94);
    expect(press.dragged).toBe(false);
  });

  it("becomes a drag beyond 6 px and spins 0.011 rad per pixel", () => {
    const press = new HitPress(100);
    expect(press.move(105)).toBeCloseTo(0.055);
    expect(press.move(120)).toBeCloseTo(0.165);
    expect(press.dragged).toBe(true);
    press.move(100);
    expect(press.dragged).toBe(true);
  });
});
