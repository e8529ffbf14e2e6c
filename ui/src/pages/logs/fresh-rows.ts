// The slide-in of newly arrived log rows (at most the last eight), drawn by
// the style sheet for the rows marked fresh.

import { useLayoutEffect, useRef, type RefObject } from "react";
import type { LogLine } from "../../service/types";

export const FRESH_ROW_LIMIT = 8;
/** The mark of a row that slides in (logs.css). */
export const FRESH_ATTRIBUTE = "data-fresh";

/**
 * How many lines at the end of `next` are new since `previous`. The kept list
 * drops old lines from its front, so the count is found from where the last
 * known line now stands; a list without it (a new launch) is new as a whole.
 */
export function addedLineCount(previous: readonly LogLine[], next: readonly LogLine[]): number {
  if (previous.length === 0) return next.length;
  const last = previous[previous.length - 1];
  const at = next.lastIndexOf(last);
  return at < 0 ? next.length : next.length - 1 - at;
}

/**
 * Slides in the rows of the lines new since the last change, those of them
 * drawn: the box's rows are the lines from `from` on.
 */
export function useFreshRows(list: RefObject<HTMLElement | null>, lines: readonly LogLine[], from: number, animate: boolean): void {
  const previous = useRef(lines);
  useLayoutEffect(() => {
    const before = previous.current;
    previous.current = lines;
    const element = list.current;
    if (!animate || !element || before === lines) return;
    const first = lines.length - Math.min(FRESH_ROW_LIMIT, addedLineCount(before, lines));
    const rows = element.children;
    for (let i = Math.max(first, from); i < lines.length && i - from < rows.length; i++) {
      // A style sheet animation rather than a script one: each new row would
      // make a new animation, and WebKit keeps memory for every one it made.
      const row = rows[i - from] as HTMLElement;
      row.style.setProperty("--fresh-delay", `${(i - first) * 24}ms`);
      row.setAttribute(FRESH_ATTRIBUTE, "");
    }
  }, [list, lines, from, animate]);
}
