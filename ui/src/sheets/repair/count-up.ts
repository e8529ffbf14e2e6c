// A number that counts up from 0 to its value over 700 ms on the ease-out
// curve 1 - (1 - v)^3 each time `running` turns on or the value changes.
// Zero and still mode show the value at once.

import { useLayoutEffect, useState } from "react";
import { createFrameLoop } from "../../look/frame-loop";

export const COUNT_UP_MS = 700;

export function countUpAt(value: number, elapsedMs: number): number {
  const v = Math.min(1, Math.max(0, elapsedMs / COUNT_UP_MS));
  return Math.round(value * (1 - (1 - v) ** 3));
}

export function useCountUp(value: number, running: boolean, still: boolean): number {
  const [shown, setShown] = useState(value);
  useLayoutEffect(() => {
    if (!running || still || value === 0 || typeof requestAnimationFrame !== "function") {
      setShown(value);
      return;
    }
    setShown(0);
    let start: number | null = null;
    const loop = createFrameLoop((now) => {
      start ??= now;
      const elapsed = now - start;
      setShown(countUpAt(value, elapsed));
      return elapsed < COUNT_UP_MS;
    });
    loop.start();
    return () => loop.stop();
  }, [value, running, still]);
  return shown;
}
