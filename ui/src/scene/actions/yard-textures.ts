// Pixel art for the yard's boxes. Every box gets one atlas holding its six
// faces side by side (1-pixel gaps), one pixel per unit, in the order
// +x, -x, +y, -y, +z, -z that three.js box geometry uses for its groups.

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

export interface FaceRect {
  x: number;
  width: number;
  height: number;
}

export interface Atlas {
  width: number;
  height: number;
  faces: FaceRect[];
  /** RGBA bytes, row by row. */
  data: Uint8ClampedArray<ArrayBuffer>;
}

/** A face as a painter sees it: its index (0..5) and its size in pixels. */
export interface Face {
  index: number;
  width: number;
  height: number;
  set(x: number, y: number, colour: Rgba): void;
}

export type FacePainter = (face: Face) => void;

/** Light falling on each face: the overlay of black is 1 - f. */
export const FACE_LIGHT = [0.8, 0.8, 1, 0.55, 0.9, 0.9] as const;

export function hex(code: string): Rgba {
  const n = Number.parseInt(code.replace("#", ""), 16);
  return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255, a: 255 };
}

/** The small, fast seeded generator used for noise: the same seed gives the same pattern. */
export function mulberry32(seed: number): () => number {
  let a = seed | 0;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Face sizes of a w x h x d box at `scale` pixels per unit, in box-geometry order. */
export function faceSizes(w: number, h: number, d: number, scale = 1): Array<[number, number]> {
  const s = (n: number) => Math.max(1, Math.round(n * scale));
  return [
    [s(d), s(h)],
    [s(d), s(h)],
    [s(w), s(d)],
    [s(w), s(d)],
    [s(w), s(h)],
    [s(w), s(h)],
  ];
}

export function atlasLayout(sizes: Array<[number, number]>): Omit<Atlas, "data"> {
  const faces: FaceRect[] = [];
  let x = 0;
  for (const [width, height] of sizes) {
    faces.push({ x, width, height });
    x += width + 1;
  }
  return { width: x - 1, height: Math.max(...sizes.map(([, h]) => h)), faces };
}

/** Paints a box's atlas; `shaded` darkens each face by its light. */
export function paintAtlas(sizes: Array<[number, number]>, paint: FacePainter, shaded = true): Atlas {
  const layout = atlasLayout(sizes);
  const data = new Uint8ClampedArray(layout.width * layout.height * 4);
  layout.faces.forEach((rect, index) => {
    const light = shaded ? FACE_LIGHT[index]! : 1;
    paint({
      index,
      width: rect.width,
      height: rect.height,
      set(x, y, colour) {
        if (x < 0 || y < 0 || x >= rect.width || y >= rect.height) return;
        const at = (y * layout.width + rect.x + x) * 4;
        data[at] = colour.r * light;
        data[at + 1] = colour.g * light;
        data[at + 2] = colour.b * light;
        data[at + 3] = colour.a;
      },
    });
  });
  return { ...layout, data };
}

// Building blocks for painters.

export function fill(face: Face, colour: Rgba): void {
  fillRect(face, 0, 0, face.width, face.height, colour);
}

export function fillRect(face: Face, x0: number, y0: number, width: number, height: number, colour: Rgba): void {
  for (let y = y0; y < y0 + height; y += 1) for (let x = x0; x < x0 + width; x += 1) face.set(x, y, colour);
}

/** Replaces each pixel inside the rectangle, with probability `density`, by one of `colours`. */
export function noise(
  face: Face,
  colours: Rgba[],
  density: number,
  seed: number,
  area = { x: 0, y: 0, width: face.width, height: face.height },
): void {
  const random = mulberry32(seed);
  for (let y = area.y; y < area.y + area.height; y += 1) {
    for (let x = area.x; x < area.x + area.width; x += 1) {
      if (random() < density) face.set(x, y, colours[Math.floor(random() * colours.length)]!);
    }
  }
}

export function edge(face: Face, colour: Rgba): void {
  for (let x = 0; x < face.width; x += 1) {
    face.set(x, 0, colour);
    face.set(x, face.height - 1, colour);
  }
  for (let y = 0; y < face.height; y += 1) {
    face.set(0, y, colour);
    face.set(face.width - 1, y, colour);
  }
}

const METAL = hex("#8a9097");
const METAL_NOISE = [hex("#7d838a"), hex("#979da4")];
const METAL_SHINE = hex("#a9afb6");
const METAL_EDGE = hex("#555b62");
const RIVET = hex("#c6cbd0");
const RAIL = hex("#a6acb3");
const WHEEL = hex("#3d4248");
const WHEEL_EDGE = hex("#272b30");
const SPOKE = hex("#5c6268");
const HUB = hex("#a2a8ae");
const PLANK = hex("#b37a3b");
const PLANK_NOISE = [hex("#9e6830"), hex("#c28947"), hex("#a87036")];
const PLANK_LINE = hex("#7f5328");
const WOOD_EDGE = hex("#4a2d13");
const INSIDE = hex("#24150a");
const INSIDE_NOISE = [hex("#1a0f06"), hex("#2e1c0d")];
const LID_UNDER = hex("#6e4823");
const TIE = hex("#6c4625");
const TIE_NOISE = [hex("#5a391d"), hex("#7b522c")];
const GOLD = hex("#d8b24a");
const GOLD_EDGE = hex("#9c7a22");

/** Riveted metal: the cart's walls and floor. */
export const metal: FacePainter = (face) => {
  fill(face, METAL);
  noise(face, METAL_NOISE, 0.22, 11 + face.index);
  fillRect(face, 0, 1, face.width, 1, METAL_SHINE);
  edge(face, METAL_EDGE);
  if (face.width >= 6 && face.height >= 6) {
    const right = face.width - 3;
    const bottom = face.height - 3;
    for (const [x, y] of [
      [2, 2],
      [right, 2],
      [2, bottom],
      [right, bottom],
    ] as const)
      face.set(x, y, RIVET);
  }
};

export const rail: FacePainter = (face) => fill(face, RAIL);

/** Round faces of a wheel lie at +z and -z. */
export const wheel: FacePainter = (face) => {
  fill(face, WHEEL);
  edge(face, WHEEL_EDGE);
  if (face.index < 4) return;
  const low = Math.floor((face.width - 1) / 2);
  const high = Math.ceil((face.width - 1) / 2);
  const lowY = Math.floor((face.height - 1) / 2);
  const highY = Math.ceil((face.height - 1) / 2);
  for (let y = 0; y < face.height; y += 1) {
    face.set(low, y, SPOKE);
    face.set(high, y, SPOKE);
  }
  for (let x = 0; x < face.width; x += 1) {
    face.set(x, lowY, SPOKE);
    face.set(x, highY, SPOKE);
  }
  const hubX = Math.floor(face.width / 2) - 1;
  const hubY = Math.floor(face.height / 2) - 1;
  fillRect(face, hubX, hubY, 2, 2, HUB);
};

function planks(face: Face): void {
  fill(face, PLANK);
  noise(face, PLANK_NOISE, 0.25, 23 + face.index);
  for (let y = 3; y < face.height; y += 4) fillRect(face, 0, y, face.width, 1, PLANK_LINE);
  edge(face, WOOD_EDGE);
}

/** The chest: planked wood, and its open top shows the dark inside. */
export const chest: FacePainter = (face) => {
  planks(face);
  if (face.index !== 2) return;
  const area = { x: 2, y: 2, width: face.width - 4, height: face.height - 4 };
  fillRect(face, area.x, area.y, area.width, area.height, INSIDE);
  noise(face, INSIDE_NOISE, 0.3, 41, area);
};

/** The lid: planked wood with a darker underside. */
export const lid: FacePainter = (face) => {
  if (face.index !== 3) return planks(face);
  fill(face, LID_UNDER);
  edge(face, WOOD_EDGE);
};

export const tie: FacePainter = (face) => {
  fill(face, TIE);
  noise(face, TIE_NOISE, 0.3, 57 + face.index);
};

export const latch: FacePainter = (face) => {
  fill(face, GOLD);
  edge(face, GOLD_EDGE);
};

/** Maps box-geometry UVs (each face 0..1) onto the face's rectangle of the atlas. */
export function atlasUv(u: number, v: number, rect: FaceRect, atlas: { width: number; height: number }): [number, number] {
  return [(rect.x + u * rect.width) / atlas.width, 1 - ((1 - v) * rect.height) / atlas.height];
}
