// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "../effects/animation-testkit";
import { gooBurst } from "./goo-burst";

afterEach(() => vi.restoreAllMocks());

describe("gooBurst", () => {
  it("plays the same pieces and animations for every burst, and hides the layer once all have finished", () => {
    const made = recordAnimations();
    const layer = document.createElement("div");
    const item = { left: 10, top: 40, width: 180, height: 36 };
    for (let burst = 0; burst < 3; burst += 1) gooBurst(layer, item, 220, "#3a6", () => 0.5);

    expect(layer.children).toHaveLength(17);
    expect(made).toHaveLength(17);
    expect(made.every((animation) => animation.plays === 3)).toBe(true);
    expect(layer.classList.contains("on")).toBe(true);
    for (const animation of made.slice(1)) animation.finish();
    expect(layer.classList.contains("on")).toBe(true);
    made[0].finish();
    expect(layer.classList.contains("on")).toBe(false);
  });
});
