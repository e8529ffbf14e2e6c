// Which of the kept log rows the box draws: those in view and one more view's
// height above and below it. A stream of lines then costs the page the rows
// it shows, not the 2,000 it keeps; the rows left out are stood in for by
// blank space of their height, so the box scrolls as over the whole log.

/** The drawn span's edges move in steps of this many rows, so that a short scroll draws nothing new. */
export const ROW_STEP = 16;

/** Rows `from` up to but not including `to`. */
export interface RowSpan {
  from: number;
  to: number;
}

/** Where each row starts: `tops[i]` is the top of row i, `tops[count]` the end of the last row. */
export function rowTops(count: number, heightOf: (index: number) => number): Float64Array {
  const tops = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) tops[i + 1] = tops[i] + heightOf(i);
  return tops;
}

/** The row that holds the pixel `y`; the first or the last row beyond the ends. */
function rowAt(tops: Float64Array, y: number): number {
  let low = 0;
  let high = tops.length - 2;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (tops[middle] <= y) low = middle;
    else high = middle - 1;
  }
  return Math.max(0, low);
}

/** The rows to draw for a view `height` pixels high whose top edge is at `top`. */
export function drawnRows(tops: Float64Array, top: number, height: number): RowSpan {
  const count = tops.length - 1;
  if (count === 0) return { from: 0, to: 0 };
  const from = Math.floor(rowAt(tops, top - height) / ROW_STEP) * ROW_STEP;
  const to = Math.ceil((rowAt(tops, top + 2 * height) + 1) / ROW_STEP) * ROW_STEP;
  return { from, to: Math.min(count, to) };
}

/** The rows to draw for a view at the end of the rows. */
export function drawnEnd(tops: Float64Array, height: number): RowSpan {
  return drawnRows(tops, tops[tops.length - 1] - height, height);
}

/** The smallest span holding both. */
export function joinedSpan(a: RowSpan, b: RowSpan | null): RowSpan {
  return b === null ? a : { from: Math.min(a.from, b.from), to: Math.max(a.to, b.to) };
}
