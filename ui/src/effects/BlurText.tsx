// Letter blur: the text split into one element per character, and the
// entrance that lets those letters come in one after another.

import { pageStill } from "../controls/motion";
import { replayAnimation } from "./replayed-animation";

function characters(text: string): string[] {
  if (typeof Intl !== "undefined" && "Segmenter" in Intl) {
    return Array.from(new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text), (part) => part.segment);
  }
  return Array.from(text);
}

export function BlurText({ text }: { text: string }) {
  return (
    <span className="blur-text" role="img" aria-label={text}>
      {characters(text).map((char, index) => (
        <span key={index} className="bt" aria-hidden="true">
          {char}
        </span>
      ))}
    </span>
  );
}

const letterFrames: Keyframe[] = [
  { opacity: 0, filter: "blur(12px)", transform: "translateY(12px)" },
  { opacity: 1, filter: "blur(0px)", transform: "translateY(0px)" },
];

/** Lets the letters inside `container` enter one after another; answers the running animations. */
export function blurTextIn(container: ParentNode): Animation[] {
  if (pageStill()) return [];
  const letters = Array.from(container.querySelectorAll<HTMLElement>(".bt"));
  return letters.flatMap((letter, index) =>
    typeof letter.animate === "function"
      ? [
          replayAnimation(letter, "letter", letterFrames, {
            duration: 620,
            delay: 140 + 42 * index,
            easing: "cubic-bezier(.2,.75,.25,1)",
            fill: "backwards",
          }).animation,
        ]
      : [],
  );
}
