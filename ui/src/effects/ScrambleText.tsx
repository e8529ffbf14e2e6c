// A heading whose characters resolve from random block glyphs, left to right,
// each time its page is shown or its text changes. The glyphs are drawn anew
// at most every 45 ms; the accessible label is always the text.

import { useLayoutEffect, useState } from "react";
import { useStill } from "../controls/motion";
import { createFrameLoop } from "../look/frame-loop";
import { usePageShown } from "./page-shown";
import { randomGlyph, resolvedCount, scrambleRedrawMs } from "./scramble";

interface Scramble {
  resolved: number;
  glyphs: string[];
}

function scrambled(chars: string[], resolved: number): Scramble {
  return { resolved, glyphs: chars.map((char) => (char === " " ? " " : randomGlyph())) };
}

export function ScrambleText({ text }: { text: string }) {
  const shown = usePageShown();
  const still = useStill();
  const [scramble, setScramble] = useState<Scramble | null>(null);

  useLayoutEffect(() => {
    if (!shown || still) {
      setScramble(null);
      return;
    }
    const chars = Array.from(text);
    const start = performance.now();
    let lastGlyphs = start;
    let resolved = 0;
    setScramble(scrambled(chars, 0));
    const loop = createFrameLoop(() => {
      const now = performance.now();
      const next = resolvedCount(now - start, chars.length);
      if (next >= chars.length) {
        setScramble(null);
        return false;
      }
      if (next !== resolved || now - lastGlyphs >= scrambleRedrawMs) {
        resolved = next;
        if (now - lastGlyphs >= scrambleRedrawMs) {
          lastGlyphs = now;
          setScramble(scrambled(chars, next));
        } else {
          setScramble((current) => (current ? { ...current, resolved: next } : current));
        }
      }
      return true;
    });
    loop.start();
    return () => loop.stop();
  }, [text, shown, still]);

  if (!scramble) return <span className="scramble">{text}</span>;
  const chars = Array.from(text);
  return (
    <span className="scramble" role="img" aria-label={text}>
      {chars.map((char, index) =>
        index < scramble.resolved || char === " " ? (
          char
        ) : (
          <span key={index} className="dc" data-g={scramble.glyphs[index]} aria-hidden="true" />
        ),
      )}
    </span>
  );
}
