import { describe, expect, it } from "vitest";
import { raysDue } from "./light-rays";

describe("light rays", () => {
  it.each([
    // software, drawn, j, on, pointer left: drawn this frame
    [false, true, 1, true, 0, true],
    [false, true, 0.001, false, 0, false],
    [true, false, 1, true, 0, true],
    [true, true, 1, true, 0, false],
    [true, true, 0.6, true, 0, true],
    [true, true, 0.6, false, 0, true],
    [true, true, 1, true, 0.05, true],
    [true, true, 0.001, false, 0.05, false],
  ])("software %s, drawn %s, fade %s towards on %s, pointer %s away: draws %s", (software, drawn, j, on, pointerLeft, due) => {
    expect(raysDue({ software, drawn, j, on, pointerLeft })).toBe(due);
  });
});
