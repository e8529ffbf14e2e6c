// An element that fades in from a 7-pixel drop each time its key changes
// after the first render.

import { useLayoutEffect, useRef, type RefObject } from "react";
import { useStill } from "../controls/motion";
import { replayAnimation } from "./replayed-animation";

const ENTRANCE_FRAMES: Keyframe[] = [
  { opacity: 0, transform: "translateY(7px)" },
  { opacity: 1, transform: "translateY(0px)" },
];

export function useEntrance<T extends HTMLElement = HTMLElement>(key: unknown): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  const first = useRef(true);
  const still = useStill();
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (still) return;
    const element = ref.current;
    if (typeof element?.animate !== "function") return;
    const { animation } = replayAnimation(element, "entrance", ENTRANCE_FRAMES, { duration: 260, easing: "ease-out" });
    return () => animation.cancel();
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the entrance plays for a new key alone
  }, [key]);
  return ref;
}
