// The geometry of a folding navigation group: each row slides up under the
// front card and shrinks by its depth in the stack, so a folded group shows
// the front entry with the edges of up to two cards peeking out below it.

export const ROW_HEIGHT = 45;

/** The place of each entry in the stack: 0 for the front entry, then the others in list order. */
export function stackDepth(index: number, front: number): number {
  if (index === front) return 0;
  return index < front ? index + 1 : index;
}

export interface RowInput {
  /** Fold amount of the row's spring (0 unfolded, 1 folded). */
  fold: number;
  /** Depth of the row's spring. */
  depth: number;
}

export interface RowLayout {
  /** False for a row that lies in its own place (fold amount exactly 0). */
  moved: boolean;
  shift: number;
  scale: number;
  lower: number;
  upper: number;
  zIndex: number;
  opacity: number;
  card: number;
  content: number;
  /** Pixels cut from the row's top where the card in front of it covers it; 0 for none. */
  clipTop: number;
}

export interface GroupLayout {
  rows: RowLayout[];
  /** The group's height while any row moves, null when every row lies in its place. */
  height: number | null;
  /** The "+n" badge's opacity. */
  badge: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
const clamp01 = (value: number) => clamp(value, 0, 1);
const lerp = (from: number, to: number, share: number) => from + (to - from) * share;

function fadeTarget(depth: number): number {
  return depth <= 2 ? 1 - 0.18 * depth : 0.64 * clamp(3 - depth, 0, 1);
}

function placeRow(index: number, { fold: a, depth: d }: RowInput, peek: number): RowLayout {
  const layer = clamp(d, 0, 2);
  const spacing = 6 + 4 * peek;
  const shift = (layer * spacing - index * ROW_HEIGHT) * a;
  const scale = 1 - layer * 0.06 * a;
  const lower = (index + 1) * ROW_HEIGHT + shift;
  const upper = lower - ROW_HEIGHT * scale;
  const share = clamp01(a);
  return {
    moved: a !== 0,
    shift,
    scale,
    lower,
    upper,
    zIndex: 50 - Math.round(d),
    opacity: lerp(1, fadeTarget(d), share),
    card: share,
    content: lerp(1, clamp01(1 - d), share),
    clipTop: 0,
  };
}

export function layoutGroup(rows: readonly RowInput[], peek: number): GroupLayout {
  const placed = rows.map((row, index) => placeRow(index, row, peek));
  placed.forEach((own, index) => {
    if (!own.moved) return;
    // The card right in front: the moved row with the largest depth below this one's.
    let front = -1;
    rows.forEach((other, j) => {
      if (j === index || !placed[j].moved || other.depth >= rows[index].depth - 0.5) return;
      if (front < 0 || other.depth > rows[front].depth) front = j;
    });
    if (front < 0 || placed[front].upper > own.upper) return;
    const inset = Math.min(ROW_HEIGHT, Math.max(0, (placed[front].lower - own.upper) / own.scale));
    if (inset > 0.05) own.clipTop = inset;
  });

  const anyMoved = placed.some((row) => row.moved);
  let height: number | null = null;
  if (anyMoved) {
    height = 0;
    rows.forEach(({ fold: a, depth: d }, index) => {
      const layer = clamp(d, 0, 2);
      const bottom = (index + 1) * ROW_HEIGHT + (layer * 6 - index * ROW_HEIGHT) * a;
      height = Math.max(height ?? 0, bottom);
    });
  }
  const least = rows.length ? Math.min(...rows.map((row) => clamp01(row.fold))) : 0;
  return { rows: placed, height, badge: least * least };
}
