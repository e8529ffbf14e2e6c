// Rolling digits: each digit is a vertical strip of 0-9 moved to its value,
// behind an invisible copy of the digit that sets the width. Characters are
// matched to elements from the end of the text, so a growing number rolls its
// existing digits and adds the new ones in front. Still mode shows plain text.

import type { CSSProperties } from "react";
import { useStill } from "../controls/motion";

const strip = Array.from({ length: 10 }, (_, digit) => <span key={digit}>{digit}</span>);

function Digit({ digit }: { digit: number }) {
  return (
    <span className="odo-d" style={{ "--d": digit } as CSSProperties}>
      <span className="odo-w">{digit}</span>
      <span className="odo-s">{strip}</span>
    </span>
  );
}

export function Odometer({ text }: { text: string }) {
  const still = useStill();
  if (still) return <span className="odo">{text}</span>;
  const chars = Array.from(text);
  return (
    <span className="odo" role="img" aria-label={text}>
      {chars.map((char, index) => {
        const fromEnd = chars.length - 1 - index;
        return /^[0-9]$/.test(char) ? (
          <Digit key={`d${fromEnd}`} digit={Number(char)} />
        ) : (
          <span key={`c${fromEnd}`} className="odo-c">
            {char}
          </span>
        );
      })}
    </span>
  );
}
