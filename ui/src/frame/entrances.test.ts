// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "../effects/animation-testkit";
import { endPageFade, fadeOutPageView } from "../state/pageFade";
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

  it("keeps the leaving fade drawn over the entrance when the fade was made first", () => {
    const made = recordAnimations();
    const view = document.createElement("section");
    view.className = "view";
    view.dataset.v = "home";
    view.innerHTML = '<div class="st"></div>';
    document.body.append(view);
    const soft = { duration: 600, easing: "ease-out" };

    for (let visit = 0; visit < 3; visit += 1) {
      fadeOutPageView("home");
      endPageFade(view);
      enterView(view, soft);
    }
    fadeOutPageView("home");

    // The first fade gave way to one made after the entrance; nothing more after.
    expect(made.map((animation) => animation.frames.at(-1)?.opacity)).toEqual([0, 1, 0]);
    expect(made[2].playState).toBe("running");
    view.remove();
  });
});
