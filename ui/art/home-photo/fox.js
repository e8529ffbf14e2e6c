// A fox curled up asleep, built of small cubes: a rounded body, the tail wrapped
// around the front with its white tip under the chin, the head resting on the
// tail with closed eyes, and two upright ears.

import { shade } from "./random.js";

const FUR = { orange: "#e5843a", tail: "#ec9145", body: "#d0702f", deep: "#b95d25", cream: "#f4ead8", dark: "#2b1d16", nose: "#1c1412" };

function inEllipsoid(x, y, z, c, r) {
  return ((x - c[0]) / r[0]) ** 2 + ((y - c[1]) / r[1]) ** 2 + ((z - c[2]) / r[2]) ** 2 <= 1;
}

/** Distance from p to the segment a-b, and the position 0..1 along it. */
function toSegment(p, a, b) {
  const ab = b.map((v, i) => v - a[i]);
  const ap = p.map((v, i) => v - a[i]);
  const t = Math.max(0, Math.min(1, ap.reduce((s, v, i) => s + v * ab[i], 0) / ab.reduce((s, v) => s + v * v, 0)));
  return [Math.hypot(...ap.map((v, i) => v - ab[i] * t)), t];
}

// The tail as a chain of points (cell units): from the rump round the front to a tip beside the head.
const TAIL = [[12, 3, -2], [13, 3, 4], [7, 3, 7.5], [-1, 3, 8.5], [-8, 3, 7.5], [-13, 3.5, 4]];

/** How far along the tail (0..1) a point lies, or -1 when it is outside. */
function tailAt(p) {
  let best = { d: Infinity, along: 0 };
  for (let i = 0; i + 1 < TAIL.length; i += 1) {
    const [d, t] = toSegment(p, TAIL[i], TAIL[i + 1]);
    if (d < best.d) best = { d, along: (i + t) / (TAIL.length - 1) };
  }
  const radius = 3 + 1.3 * Math.sin(Math.PI * Math.min(1, 0.15 + best.along * 0.95));
  return best.d <= radius ? best.along : -1;
}

/** Which fur a cell is, or null when it is empty. The fox faces the viewer (+z), head on the left. */
function furAt(x, y, z) {
  const p = [x, y, z];
  // Ears: narrowing stacks on top of the head, dark tips, pale inside.
  for (const ex of [-8, -2.2]) {
    const rise = y - 11.2;
    const half = 2 - rise * 0.45;
    if (rise >= 0 && rise < 4 && Math.abs(x - ex) <= half && Math.abs(z - 5) <= 1.3 - rise * 0.15) {
      if (rise >= 2.6) return "dark";
      return z > 5.6 && Math.abs(x - ex) < half - 0.8 ? "cream" : "orange";
    }
  }
  // Snout pointing at the viewer, pale underneath, a dark nose at its tip.
  if (inEllipsoid(x, y, z, [-5, 7.4, 9.2], [2.3, 1.7, 2.4])) {
    if (z > 11 && y > 7.2) return "nose";
    return y < 7.6 ? "cream" : "orange";
  }
  // Head resting on the tail, with pale cheeks.
  if (inEllipsoid(x, y, z, [-5, 8.8, 5.5], [4.8, 3.8, 4.2])) return y < 8.2 && z > 6 ? "cream" : "orange";
  const along = tailAt(p);
  if (along >= 0) return along > 0.82 ? "cream" : "tail";
  // Body: a low rounded mound behind the tail.
  if (y >= 0 && inEllipsoid(x, y, z, [2, 4.5, -1], [11.5, 5.8, 6.2])) return y > 8.5 ? "deep" : "body";
  return null;
}

/**
 * The fox's visible cubes in cell units, each { x, y, z, colour }, with y = 0 the lowest row.
 * Closed eyes are dark lines on the front of the head.
 */
export function foxCells(random) {
  const cells = new Set();
  const fur = new Map();
  for (let x = -18; x <= 18; x += 1)
    for (let y = 0; y <= 15; y += 1)
      for (let z = -9; z <= 14; z += 1) {
        const kind = furAt(x + 0.5, y + 0.5, z + 0.5);
        if (kind) {
          const key = `${x},${y},${z}`;
          cells.add(key);
          fur.set(key, kind);
        }
      }
  // Closed eyes: the frontmost cell of each eye column turns dark.
  const eyes = new Set();
  for (const [x, y] of [[-8, 9], [-7, 9], [-6, 9], [-4, 9], [-3, 9], [-2, 9]]) {
    for (let z = 14; z >= -9; z -= 1)
      if (cells.has(`${x},${y},${z}`)) {
        eyes.add(`${x},${y},${z}`);
        break;
      }
  }
  const hidden = (x, y, z) =>
    [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]].every(([dx, dy, dz]) =>
      cells.has(`${x + dx},${y + dy},${z + dz}`));
  const out = [];
  for (const key of cells) {
    const [x, y, z] = key.split(",").map(Number);
    if (hidden(x, y, z)) continue;
    const kind = eyes.has(key) ? "dark" : fur.get(key);
    // Darker fur low down, for shape.
    const low = y < 2 && kind !== "cream" ? 0.86 : 1;
    const base = kind !== "cream" && kind !== "dark" && random() < 0.2 ? FUR.deep : FUR[kind];
    out.push({ x, y, z, colour: shade(base, low * random.range(0.93, 1.06)) });
  }
  return out;
}
