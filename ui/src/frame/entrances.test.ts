// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "../effects/animation-testkit";
import { enterView } from "./entrances";

afterEach(() => vi.restoreAllMocks());

describe("enterView", () => {
  it("plays the same animations on every visit, with the timing of the visit", () => {
    const made = recordAnimations();
    const view = document.createElement("section");
    view.innerHTML = '<div class="st glass"></div><div class="st block"><div class="row"></div><div class="row"></div></div>';
    document.body.append(view);

    const first = enterView(view, { duration: 600, easing: "ease-out" });
    expect(made).toHaveLength(4);
    const ends = made.map((animation) => animation.frames.at(-1));
    for (let visit = 0; visit < 5; visit += 1) {
      for (const animation of first) animation.cancel();
      expect(enterView(view, { duration: 700, easing: "linear" })).toEqual(first);
    }

    expect(made).toHaveLength(4);
    expect(made.every((animation) => animation.plays === 6 && animation.playState === "running")).toBe(true);
    expect(made.map((animation) => animation.frames.at(-1))).toEqual(ends);
    expect(made[1].timing).toMatchObject({ duration: 700, easing: "linear", delay: 32, fill: "backwards" });
    view.remove();
  });
});
