// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "../effects/animation-testkit";
import { endPageFade, fadeOutPageView, returnToPageView } from "./pageFade";

afterEach(() => vi.restoreAllMocks());

describe("the leaving fade", () => {
  it("plays the same animations forwards on every switch, also after running back", () => {
    const made = recordAnimations();
    const view = document.createElement("section");
    view.className = "view";
    view.dataset.v = "about";
    view.innerHTML = '<div class="st"></div><div class="st glass"></div>';
    document.body.append(view);

    for (let visit = 0; visit < 4; visit += 1) {
      fadeOutPageView("about");
      if (visit % 2 === 1) {
        // Back before the switch: it runs to the start and lets go of the view.
        returnToPageView("about");
        for (const animation of made) animation.finish();
        expect(made.every((animation) => animation.playState === "idle")).toBe(true);
      } else endPageFade(view);
    }
    fadeOutPageView("about");

    expect(made).toHaveLength(2);
    expect(made.every((animation) => animation.playState === "running" && animation.playbackRate === 1)).toBe(true);
    expect(made.map((animation) => animation.frames.at(-1)?.opacity)).toEqual([0, 0]);
    expect(made[0].frames.at(-1)?.filter).toBe("blur(6px)");
    view.remove();
  });
});
