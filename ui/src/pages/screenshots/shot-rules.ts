// The screenshots page's rules: where the viewer goes after a delete, and
// paging within the list.

/** The index to show after the shot at `index` left a list now `length` long; null closes the viewer. */
export function indexAfterDelete(index: number, length: number): number | null {
  if (length === 0) return null;
  return Math.min(index, length - 1);
}

/** One step from `index`, stopping at both ends. */
export function stepIndex(index: number, step: -1 | 1, length: number): number {
  return Math.max(0, Math.min(length - 1, index + step));
}

/** A tile asks for its picture once it comes this close to the visible area. */
export const THUMBNAIL_MARGIN_PX = 300;
