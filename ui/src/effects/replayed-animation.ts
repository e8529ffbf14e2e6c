// One animation per element and kind of motion, made on first use and played
// again afterwards: WebKit keeps memory for every animation it has drawn, so
// motions that run on each switch of page must not make new ones.

const made = new WeakMap<Element, Map<string, Animation>>();

export interface Replayed {
  animation: Animation;
  /** True when the animation was made by this call (so listeners are added once). */
  fresh: boolean;
}

/**
 * Plays `element`'s `kind` motion from its start with these keyframes and
 * timing. Animations draw in the order they were made, so a motion that must
 * draw under another (`under`) drops that one when it is made itself: made
 * again next time, the other draws on top as a new one would.
 */
export function replayAnimation(
  element: Element,
  kind: string,
  frames: Keyframe[],
  timing: OptionalEffectTiming,
  under?: string,
): Replayed {
  let kinds = made.get(element);
  const old = kinds?.get(kind);
  const effect = old?.effect as KeyframeEffect | null | undefined;
  if (old && typeof effect?.setKeyframes === "function") {
    effect.setKeyframes(frames);
    effect.updateTiming(timing);
    old.playbackRate = 1;
    old.currentTime = 0;
    old.play();
    return { animation: old, fresh: false };
  }
  const animation = element.animate(frames, timing);
  if (!kinds) made.set(element, (kinds = new Map()));
  kinds.set(kind, animation);
  if (under) kinds.delete(under);
  return { animation, fresh: true };
}
