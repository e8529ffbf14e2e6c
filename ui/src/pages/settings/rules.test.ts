import { describe, expect, it } from "vitest";
import { committedSize, shownSize, sizeAfterHeight, sizeAfterWidth, sizeDigits } from "./field-rules";
import { memoryAdvice } from "./memory-advice";
import { platformWord } from "../../texts";
import { keyedValue, rubberStretch, sliderReading, STRETCH_MAX } from "./slider-rules";
import { glareAt, shimmerColors } from "./theme-swatches";

const MEMORY = { min: 1, max: 8, step: 1 };
const GLASS = { min: 0, max: 200, step: 10 };
// A slider 440 design pixels wide: its track runs from 20 to 420.
const WIDTH = 440;

describe("slider reading", () => {
  it.each([
    ["the track's start", 20, MEMORY, 1, 0],
    ["the track's end", 420, MEMORY, 8, 0],
    ["inside the left inset", 5, MEMORY, 1, -15],
    ["far past the right end", 900, MEMORY, 8, 480],
    ["just under half a step", 20 + (400 / 7) * 2.49, MEMORY, 3, 0],
    ["just over half a step", 20 + (400 / 7) * 2.51, MEMORY, 4, 0],
    ["the glass middle", 220, GLASS, 100, 0],
    ["a glass value between tens", 20 + 400 * (134 / 200), GLASS, 130, 0],
  ])("at %s", (_name, x, range, value, overshoot) => {
    const reading = sliderReading(x, WIDTH, range);
    expect(reading.value).toBe(value);
    expect(reading.overshoot).toBeCloseTo(overshoot, 6);
    expect(reading.raw).toBeGreaterThanOrEqual(range.min);
    expect(reading.raw).toBeLessThanOrEqual(range.max);
  });

  it("places the thumb continuously while the stored value moves in steps", () => {
    const a = sliderReading(100, WIDTH, MEMORY);
    const b = sliderReading(104, WIDTH, MEMORY);
    expect(b.raw).toBeGreaterThan(a.raw);
    expect(b.value).toBe(a.value);
  });

  it("stretches the thumb past an end fast at first, never by 18 px, keeping the side", () => {
    expect(rubberStretch(0)).toBe(0);
    expect(rubberStretch(43.2)).toBeCloseTo(STRETCH_MAX * (1 - Math.exp(-1)), 9);
    expect(rubberStretch(-43.2)).toBeCloseTo(-rubberStretch(43.2), 9);
    const far = rubberStretch(480);
    expect(far).toBeGreaterThan(17.9);
    expect(far).toBeLessThan(STRETCH_MAX);
    expect(rubberStretch(10) - rubberStretch(0)).toBeGreaterThan(rubberStretch(110) - rubberStretch(100));
  });

  it.each([
    ["ArrowRight", 4, MEMORY, 5],
    ["ArrowUp", 8, MEMORY, 8],
    ["ArrowLeft", 1, MEMORY, 1],
    ["ArrowDown", 100, GLASS, 90],
    ["ArrowUp", 200, GLASS, 200],
    ["Enter", 4, MEMORY, null],
  ])("key %s from %d steps to %s", (key, value, range, next) => {
    expect(keyedValue(key, value, range)).toBe(next);
  });
});

describe("size fields", () => {
  it.each([
    ["12a3", "123"],
    ["1 920", "1920"],
    ["1234567", "12345"],
    ["-7.5", "75"],
    ["１２", ""],
  ])("typing %j keeps %j", (typed, kept) => {
    expect(sizeDigits(typed)).toBe(kept);
  });

  it("commits the digits in base 10, 0 when empty, and shows 0 as empty", () => {
    expect(committedSize("")).toBe(0);
    expect(committedSize("0800")).toBe(800);
    expect(shownSize(0)).toBe("");
    expect(shownSize(720)).toBe("720");
  });

  it.each([
    ["width 1280 with no height", sizeAfterWidth(1280, 0), [1280, 720]],
    ["width 0 with height 720", sizeAfterWidth(0, 720), [0, 0]],
    ["width 1920 keeps a set height", sizeAfterWidth(1920, 600), [1920, 600]],
    ["width 1 rounds the height up", sizeAfterWidth(1, 0), [1, 1]],
    ["height 720 with no width", sizeAfterHeight(720, 0), [1280, 720]],
    ["height 1000 with no width rounds", sizeAfterHeight(1000, 0), [1778, 1000]],
    ["height 0 with width 1280", sizeAfterHeight(0, 1280), [0, 0]],
    ["height 480 keeps a set width", sizeAfterHeight(480, 1280), [1280, 480]],
  ])("%s", (_name, size, [width, height]) => {
    expect(size).toEqual({ windowWidth: width, windowHeight: height });
  });
});

describe("about and memory words", () => {
  it.each([
    ["windows-x64", "Windows x64"],
    ["linux-x64", "Linux x64"],
    ["macos-arm64", "macos-arm64"],
    ["", ""],
  ])("platform %j reads %j", (platform, word) => {
    expect(platformWord(platform)).toBe(word);
  });

  it.each([
    ["unknown machine", null, 4, null],
    ["16 GiB recommending 4, set to 4", { totalMemory: 16 * 1024 ** 3, recommendedGb: 4 }, 4, { key: "game.memoryMachine", args: ["16", "4"], offerUse: false }],
    ["15.6 GiB rounds to 16", { totalMemory: 15.6 * 1024 ** 3, recommendedGb: 4 }, 2, { key: "game.memoryMachine", args: ["16", "4"], offerUse: true }],
    ["unknown total", { totalMemory: null, recommendedGb: 2 }, 3, { key: "game.memoryRecommended", args: ["2"], offerUse: true }],
  ])("%s", (_name, machine, memoryGb, expected) => {
    const advice = memoryAdvice(machine, memoryGb);
    if (expected === null) expect(advice).toBeNull();
    else expect(advice).toMatchObject(expected);
  });
});

describe("theme tiles", () => {
  it("lightens the swatch 55 % towards white for the shimmer", () => {
    expect(shimmerColors([19, 19, 20])).toEqual(["#ffffff", "rgb(149 149 149)", "#8fe9b0"]);
    expect(shimmerColors([255, 191, 178])).toEqual(["#ffffff", "rgb(255 226 220)", "#8fe9b0"]);
  });

  it("reads the glare from the button's centre in halves, three decimals, clamped", () => {
    const box = { left: 100, top: 50, width: 200, height: 80 };
    expect(glareAt(200, 90, box)).toEqual(["0.000", "0.000"]);
    expect(glareAt(150, 70, box)).toEqual(["-0.250", "-0.250"]);
    expect(glareAt(400, 10, box)).toEqual(["0.500", "-0.500"]);
    expect(glareAt(233.3, 90, box)).toEqual(["0.167", "0.000"]);
  });
});
