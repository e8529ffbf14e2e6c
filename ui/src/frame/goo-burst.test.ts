// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { gooBurst } from "./goo-burst";

/** A stand-in for the browser's animations: it records what is played and finishes when told. */
class FakeAnimation extends EventTarget {
  playState: AnimationPlayState = "running";
  currentTime: number | null = 0;
  plays = 1;
  readonly effect: KeyframeEffect;
  constructor(target: Element) {
    super();
    this.effect = Object.assign(Object.create(KeyframeEffect.prototype) as KeyframeEffect, {
      target,
      setKeyframes: () => undefined,
      updateTiming: () => undefined,
    });
  }
  play() {
    this.plays += 1;
    this.playState = "running";
  }
  finish() {
    this.playState = "finished";
    this.dispatchEvent(new Event("finish"));
  }
}

afterEach(() => vi.restoreAllMocks());

describe("gooBurst", () => {
  it("plays the same pieces and animations for every burst, and hides the layer once all have finished", () => {
    const made: FakeAnimation[] = [];
    if (!("KeyframeEffect" in globalThis)) vi.stubGlobal("KeyframeEffect", class {});
    vi.spyOn(HTMLElement.prototype, "animate").mockImplementation(function (this: HTMLElement) {
      const animation = new FakeAnimation(this);
      made.push(animation);
      return animation as unknown as Animation;
    });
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
