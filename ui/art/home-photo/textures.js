// The block faces: 16 x 16 pixel pictures drawn here from a few colours and
// seeded noise, shown with nearest filtering so each pixel stays a crisp square.

import * as THREE from "three";
import { seeded, shade } from "./random.js";

const SIZE = 16;

function paint(seed, pixel) {
  const random = seeded(seed);
  const data = new Uint8Array(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; y += 1) {
    for (let x = 0; x < SIZE; x += 1) {
      const [r, g, b, a = 255] = pixel(x, y, random);
      // Rows run bottom-up in a data texture; flip so y = 0 is the top of the face.
      const i = ((SIZE - 1 - y) * SIZE + x) * 4;
      data.set([r, g, b, a], i);
    }
  }
  const texture = new THREE.DataTexture(data, SIZE, SIZE, THREE.RGBAFormat);
  texture.magFilter = THREE.NearestFilter;
  texture.minFilter = THREE.NearestFilter;
  texture.colorSpace = THREE.SRGBColorSpace;
  texture.needsUpdate = true;
  return texture;
}

/**
 * Boards four pixels wide, each with its own tone, grain streaks and dark seams between;
 * horizontal by default, or running up the face (`along`), with staggered board ends.
 */
export function planks(seed, colours, { along = false } = {}) {
  const random = seeded(seed);
  const boards = Array.from({ length: 4 }, () => ({
    tone: random.range(0.93, 1.06),
    end: along ? random.int(0, 15) : -1,
    streaks: Array.from({ length: 3 }, () => [random.int(0, 15), random.int(3, 8), random.int(0, 2), random.range(0.88, 1.08)]),
  }));
  return paint(seed + 1, (px, py, r) => {
    const [x, y] = along ? [py, px] : [px, py];
    const board = boards[y >> 2];
    if (y % 4 === 3) return shade(colours.seam, r.range(0.92, 1.04));
    if (x === board.end) return shade(colours.seam, 1.15);
    let grain = 1;
    for (const [start, length, row, k] of board.streaks) if (y % 4 === row && (x - start + 16) % 16 < length) grain = k;
    return shade(colours.wood, board.tone * grain * r.range(0.97, 1.03));
  });
}

/** Lime plaster: warm cream with soft blotches and a few specks. */
export function plaster(seed, colours) {
  const random = seeded(seed);
  const blotches = Array.from({ length: 5 }, () => [random.range(0, 16), random.range(0, 16), random.range(2, 5)]);
  return paint(seed + 1, (x, y, r) => {
    let k = 1;
    for (const [cx, cy, radius] of blotches) if (Math.hypot(x - cx, y - cy) < radius) k -= 0.03;
    if (r() < 0.04) k -= 0.06;
    return shade(colours.plaster, k * r.range(0.975, 1.02));
  });
}

/** Bark on the sides of a log: vertical furrows. */
export function bark(seed, colours) {
  const random = seeded(seed);
  const furrows = Array.from({ length: SIZE }, () => random.range(0.82, 1.12));
  return paint(seed, (x, y, r) => {
    const furrow = (x + (y >> 3)) % 4 === 0 ? 0.72 : 1;
    return shade(r() < 0.5 ? colours.dark : colours.light, furrows[x] * furrow * r.range(0.93, 1.06));
  });
}

/** Stone: rounded cobbles in warm greys with darker mortar. */
export function stone(seed, colours) {
  const random = seeded(seed);
  const centres = Array.from({ length: 7 }, () => [random.range(0, SIZE), random.range(0, SIZE), random.range(0.85, 1.12)]);
  return paint(seed, (x, y, r) => {
    let best = Infinity;
    let second = Infinity;
    let tone = 1;
    for (const [cx, cy, t] of centres) {
      for (const [dx, dy] of [[0, 0], [SIZE, 0], [-SIZE, 0], [0, SIZE], [0, -SIZE]]) {
        const d = Math.hypot(x + 0.5 - cx - dx, y + 0.5 - cy - dy);
        if (d < best) {
          second = best;
          best = d;
          tone = t;
        } else if (d < second) second = d;
      }
    }
    if (second - best < 1.1) return shade(colours.mortar, r.range(0.9, 1.05));
    return shade(colours.stone, tone * r.range(0.92, 1.07));
  });
}

/** Leaves with see-through gaps, for alpha-tested blocks. */
export function leaves(seed, colours) {
  return paint(seed, (x, y, r) => {
    const v = r();
    if (v < 0.2) return [0, 0, 0, 0];
    const pick = v < 0.45 ? colours.dark : v < 0.85 ? colours.mid : colours.light;
    return shade(pick, r.range(0.9, 1.08));
  });
}

/** Soft wool: a fine near-white weave, tinted by the block's own colour. */
export function wool(seed) {
  return paint(seed, (x, y, r) => {
    const weave = (x + y) % 3 === 0 ? 0.93 : 1;
    const k = weave * r.range(0.92, 1.02);
    return shade("#f4f0e8", k);
  });
}

/** A plain fine-grained surface for small voxels: slight speckle around white. */
export function speckle(seed) {
  return paint(seed, (x, y, r) => shade("#ffffff", r.range(0.9, 1)));
}

/** The sky and far trees seen through the window: bright and warm, mostly light. */
export function outside(seed) {
  return paint(seed, (x, y, r) => {
    const leafy = y > 9 + Math.sin(x * 0.9) * 2 || (y < 3 && r() < 0.5);
    if (leafy) return shade(r() < 0.5 ? "#8fc46a" : "#a9d57d", r.range(0.92, 1.06));
    return shade(y < 5 ? "#fff4d6" : "#ffe7b8", r.range(0.98, 1.02));
  });
}

/** A lantern flame seen through glass: bright yellow in the middle, deep amber at the edges. */
export function flame(seed) {
  return paint(seed, (x, y, r) => {
    const d = Math.hypot((x - 7.5) / 7.5, (y - 8.5) / 8.5);
    const k = Math.max(0, 1 - d);
    return [255, Math.round(120 + 125 * k), Math.round(40 + 150 * k * k)].map((c) => Math.min(255, Math.round(c * r.range(0.96, 1))));
  });
}
