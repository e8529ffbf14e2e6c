// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "./animation-testkit";
import { blurTextIn } from "./BlurText";

afterEach(() => vi.restoreAllMocks());

describe("blurTextIn", () => {
  it("plays the same letter animations each time the text comes in", () => {
    const made = recordAnimations();
    const heading = document.createElement("h1");
    heading.innerHTML = '<span class="bt">H</span><span class="bt">i</span>';

    const first = blurTextIn(heading);
    for (let visit = 0; visit < 5; visit += 1) {
      for (const animation of first) animation.cancel();
      expect(blurTextIn(heading)).toEqual(first);
    }

    expect(made).toHaveLength(2);
    expect(made.every((animation) => animation.plays === 6 && animation.frames.at(-1)?.opacity === 1)).toBe(true);
    expect(made[1].timing).toMatchObject({ delay: 182, fill: "backwards" });
  });
});
