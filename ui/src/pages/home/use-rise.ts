// A text that changes rises into place: the element fades in from 7 px below
// over 260 ms. The first drawing and still mode show the text as it is.

import { useLayoutEffect, useRef } from "react";
import { replayAnimation } from "../../effects/replayed-animation";

const riseFrames: Keyframe[] = [
  { opacity: 0, transform: "translateY(7px)" },
  { opacity: 1, transform: "translateY(0px)" },
];

export function useRiseOnChange<T extends HTMLElement>(text: string, still: boolean) {
  const ref = useRef<T>(null);
  const last = useRef<string | null>(null);
  useLayoutEffect(() => {
    const before = last.current;
    last.current = text;
    const element = ref.current;
    if (before === null || before === text || still || typeof element?.animate !== "function") return;
    replayAnimation(element, "rise", riseFrames, { duration: 260, easing: "ease-out" });
  }, [text, still]);
  return ref;
}
