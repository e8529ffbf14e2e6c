// The rows holding the ends of a text selection in the log box. They stay
// drawn while the player scrolls away, so a selection dragged past the drawn
// rows keeps its start, and copying it copies every row between its ends.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { LogLine } from "../../service/types";
import type { RowSpan } from "./row-window";

interface HeldLines {
  first: LogLine;
  last: LogLine;
}

/** The box's row holding `node`, if any. */
function rowOf(box: HTMLElement, node: Node | null): Element | null {
  let at: Node | null = node;
  while (at && at.parentNode !== box) at = at.parentNode;
  return at instanceof Element ? at : null;
}

/**
 * The span of rows from the first to the last that the selection touches, or
 * null without a selection in the box. `from` is the line of the box's first
 * drawn row.
 */
export function useSelectedRows(box: RefObject<HTMLElement | null>, lines: readonly LogLine[], from: number): RowSpan | null {
  const [held, setHeld] = useState<HeldLines | null>(null);
  const drawn = useRef({ lines, from });
  useLayoutEffect(() => {
    drawn.current = { lines, from };
  }, [lines, from]);

  useEffect(() => {
    const onSelection = () => {
      const element = box.current;
      const selection = document.getSelection();
      if (!element || !selection || selection.isCollapsed) return setHeld(null);
      const { lines: kept, from: first } = drawn.current;
      const ends = [selection.anchorNode, selection.focusNode]
        .map((node) => rowOf(element, node))
        .filter((row) => row !== null)
        .map((row) => kept[first + Array.prototype.indexOf.call(element.children, row)])
        .filter((line) => line !== undefined);
      if (ends.length === 0) return setHeld(null);
      const [a, b = a] = ends.map((line) => kept.indexOf(line)).sort((x, y) => x - y);
      setHeld((now) => (now?.first === kept[a] && now.last === kept[b] ? now : { first: kept[a], last: kept[b] }));
    };
    document.addEventListener("selectionchange", onSelection);
    return () => document.removeEventListener("selectionchange", onSelection);
  }, [box]);

  if (held === null) return null;
  const a = lines.indexOf(held.first);
  const b = lines.indexOf(held.last);
  if (b < 0) return null;
  // A start that left the front of the kept list holds from the first row.
  return { from: Math.max(0, a), to: b + 1 };
}
