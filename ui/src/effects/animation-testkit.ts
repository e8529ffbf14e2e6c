// For tests: a stand-in for the browser's animations that records what is
// made and played, and finishes, cancels and turns around when told.

import { vi } from "vitest";

export class FakeAnimation extends EventTarget {
  playState: AnimationPlayState = "running";
  currentTime: number | null = 0;
  playbackRate = 1;
  plays = 1;
  finished = Promise.resolve(this as unknown as Animation);
  readonly effect: KeyframeEffect;
  constructor(
    target: Element,
    public frames: Keyframe[],
    public timing: OptionalEffectTiming,
  ) {
    super();
    this.effect = Object.assign(Object.create(KeyframeEffect.prototype) as KeyframeEffect, {
      target,
      setKeyframes: (frames: Keyframe[]) => void (this.frames = frames),
      updateTiming: (timing: OptionalEffectTiming) => void (this.timing = { ...this.timing, ...timing }),
    });
  }
  play() {
    this.plays += 1;
    this.playState = "running";
  }
  reverse() {
    this.playbackRate = -this.playbackRate;
  }
  finish() {
    this.playState = "finished";
    this.dispatchEvent(new Event("finish"));
  }
  cancel() {
    this.playState = "idle";
    this.currentTime = null;
    this.dispatchEvent(new Event("cancel"));
  }
}

/** Every animation the page's elements make from here on (undone by `vi.restoreAllMocks`). */
export function recordAnimations(): FakeAnimation[] {
  const made: FakeAnimation[] = [];
  if (!("KeyframeEffect" in globalThis)) vi.stubGlobal("KeyframeEffect", class {});
  vi.spyOn(HTMLElement.prototype, "animate").mockImplementation(function (this: HTMLElement, frames, timing) {
    const animation = new FakeAnimation(this, frames as Keyframe[], typeof timing === "number" ? { duration: timing } : ({ ...timing } as OptionalEffectTiming));
    made.push(animation);
    return animation as unknown as Animation;
  });
  return made;
}
