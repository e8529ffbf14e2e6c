// The log box's drawn rows (row-window.ts) as the box scrolls, follows the
// end and changes size. Every row is one line high, the style sheet's "--row",
// except those that turn out otherwise once drawn (a failure line wraps):
// their heights are kept for as long as their lines are.

import { useCallback, useLayoutEffect, useMemo, useState, type CSSProperties, type RefObject } from "react";
import type { LogLine } from "../../service/types";
import { drawnEnd, drawnRows, joinedSpan, rowTops, type RowSpan } from "./row-window";
import { useSelectedRows } from "./selected-rows";

// Until the box is measured: about the style sheet's line and the window's height.
const FIRST_ROW_PX = 21;
const FIRST_VIEW_PX = 900;

export interface LogWindow {
  span: RowSpan;
  /** The height of every kept row together. */
  extent: number;
  /** The heights that stand in for the rows not drawn, before and after those drawn. */
  style: CSSProperties;
  onScroll(): void;
}

/**
 * The box's height in view: none while its page is hidden (the last one then
 * stands until it is shown again), and never more than the window's.
 */
function viewHeight(element: HTMLElement): number {
  return Math.min(element.clientHeight, window.innerHeight);
}

function keptHeights(heights: ReadonlyMap<LogLine, number>, lines: readonly LogLine[]): Map<LogLine, number> {
  return new Map([...heights].filter(([line]) => lines.includes(line)));
}

export function useLogWindow(box: RefObject<HTMLElement | null>, lines: readonly LogLine[], following: boolean): LogWindow {
  const [rowPx, setRowPx] = useState(FIRST_ROW_PX);
  const [viewPx, setViewPx] = useState(FIRST_VIEW_PX);
  const [heights, setHeights] = useState<ReadonlyMap<LogLine, number>>(() => new Map());
  const [scrolled, setScrolled] = useState<RowSpan>({ from: 0, to: 0 });

  const tops = useMemo(() => rowTops(lines.length, (i) => heights.get(lines[i]) ?? rowPx), [lines, heights, rowPx]);
  const count = lines.length;
  const shown = following ? drawnEnd(tops, viewPx) : { from: Math.min(scrolled.from, count), to: Math.min(scrolled.to, count) };
  const selected = useSelectedRows(box, lines, shown.from);
  const span = joinedSpan(shown, selected);

  const measureView = useCallback((element: HTMLElement) => {
    const px = viewHeight(element);
    if (px > 0) setViewPx(px);
  }, []);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => measureView(element));
    observer.observe(element);
    return () => observer.disconnect();
  }, [box, measureView]);

  // The row and view heights, and the drawn rows of another height than
  // assumed, measured before they are painted.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    measureView(element);
    const styled = parseFloat(getComputedStyle(element).getPropertyValue("--row"));
    const row = styled > 0 ? styled : rowPx;
    setRowPx(row);
    if (lines.length === 0) return;
    let measured: Map<LogLine, number> | null = null;
    const rows = element.children;
    for (let i = 0; i < rows.length && span.from + i < span.to; i++) {
      const line = lines[span.from + i];
      // offsetHeight, unlike the bounding box, is not scaled by the page's entrance.
      const px = (rows[i] as HTMLElement).offsetHeight;
      if (px > 0 && Math.abs(px - (heights.get(line) ?? row)) >= 1) (measured ??= keptHeights(heights, lines)).set(line, px);
    }
    if (measured) setHeights(measured);
  }, [box, lines, span.from, span.to, heights, rowPx, measureView]);

  const onScroll = useCallback(() => {
    const element = box.current;
    if (!element) return;
    measureView(element);
    const next = drawnRows(tops, element.scrollTop, viewHeight(element) || viewPx);
    setScrolled((now) => (now.from === next.from && now.to === next.to ? now : next));
  }, [box, measureView, tops, viewPx]);

  const style = {
    "--rows-above": `${tops[span.from]}px`,
    "--rows-below": `${tops[count] - tops[span.to]}px`,
  } as CSSProperties;
  return { span, extent: tops[count], style, onScroll };
}
