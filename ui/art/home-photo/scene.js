// The room: a cosy treehouse den of blocks. Plank floor and walls, a log frame,
// a window in the left wall letting the sun in, a bookcase with a lantern in a
// niche, two lanterns hanging on the right, a leafy canopy along the top, a
// sleeping fox on a wool rug, and a bush close to the lens at the right front.
//
// The page animates fixed points of this picture (lanterns, fox, floor, the
// avatar's foot point), so objects are placed by casting rays through those
// picture points: pictureRay(x, y) with x, y in 0..1 from the top left.

import * as THREE from "three";
import { foxCells } from "./fox.js";
import { seeded, shade } from "./random.js";
import * as tex from "./textures.js";
import { Voxels } from "./voxels.js";

export const FOREGROUND_LAYER = 1;

/** Picture points the page relies on. */
export const POINTS = {
  foot: [0.625, 0.78],
  lanterns: [[0.317, 0.37], [0.975, 0.131], [0.917, 0.319]],
  fox: [0.393, 0.712],
  floorLine: 0.815,
};

const ROOM = { left: -6.5, right: 6.5, back: -4, front: 14, ceiling: 6.2 };

function standard(options) {
  return new THREE.MeshStandardMaterial({ roughness: 0.88, metalness: 0, ...options });
}

function makeCamera() {
  const camera = new THREE.PerspectiveCamera(34, 5 / 3, 0.5, 40);
  camera.position.set(0, 3.2, 10);
  camera.lookAt(-0.9, 1.5, 0);
  camera.updateMatrixWorld();
  return camera;
}

/** Where the ray through picture point (x, y) meets the plane axis = value. */
function pictureHit(camera, x, y, axis, value) {
  const target = new THREE.Vector3(x * 2 - 1, 1 - y * 2, 0.5).unproject(camera);
  const direction = target.sub(camera.position).normalize();
  const t = (value - camera.position[axis]) / direction[axis];
  return camera.position.clone().addScaledVector(direction, t);
}

function materials() {
  const oak = { wood: "#a87a50", seam: "#87603f" };
  const honey = { wood: "#b8844c", seam: "#7d512c" };
  const dark = { wood: "#7a4e2c", seam: "#4a2c17" };
  const leafColours = { dark: "#2f6b2a", mid: "#48893a", light: "#6fae4c" };
  const shadedLeaves = { dark: "#22501f", mid: "#336a2b", light: "#4c8838" };
  const leafMaterial = (seed, colours, light = 1) =>
    standard({ map: tex.leaves(seed, colours), color: new THREE.Color(light, light, light), alphaTest: 0.5, side: THREE.DoubleSide, roughness: 0.75 });
  return {
    floor: standard({ map: tex.planks(11, oak, { along: true }), roughness: 0.7 }),
    wall: standard({ map: tex.plaster(23, { plaster: "#eadcc0" }), roughness: 0.95 }),
    panel: standard({ map: tex.planks(27, honey) }),
    trim: standard({ map: tex.planks(31, dark) }),
    log: standard({ map: tex.bark(41, { dark: "#4e3321", light: "#65442b" }) }),
    stone: standard({ map: tex.stone(53, { stone: "#8d877e", mortar: "#5f5a54" }) }),
    leaves: leafMaterial(61, leafColours),
    leavesFront: leafMaterial(67, shadedLeaves, 0.72),
    wool: standard({ map: tex.wool(71), roughness: 1 }),
    plain: standard({ map: tex.speckle(79) }),
    iron: standard({ color: "#ffffff", roughness: 0.55, metalness: 0.35 }),
    glow: new THREE.MeshBasicMaterial({ map: tex.flame(97), color: new THREE.Color(1.9, 1.25, 0.8) }),
    outside: new THREE.MeshBasicMaterial({ map: tex.outside(83), color: new THREE.Color(1.6, 1.5, 1.35) }),
    fur: standard({ map: tex.speckle(89), roughness: 1 }),
  };
}

function declareKinds(voxels, m) {
  for (const name of ["floor", "wall", "panel", "trim", "log", "stone", "leaves", "wool", "plain", "iron", "fur"])
    voxels.kind(name, m[name]);
  voxels.kind("glow", m.glow, { castShadow: false, receiveShadow: false });
  voxels.kind("outside", m.outside, { castShadow: false, receiveShadow: false });
  voxels.kind("leavesFront", m.leavesFront, { castShadow: false, layer: FOREGROUND_LAYER });
}

/** One wall block: wood panelling on the lowest row, plaster above. */
function wallBlock(v, tint, x, y, z) {
  v.box(y < 1 ? "panel" : "wall", x, y, z, 1, 1, 1, tint());
}

function buildShell(v, random, posts) {
  const tint = (k = 0.05) => shade("#ffffff", random.range(1 - k, 1));
  // Floor: one layer of plank blocks.
  for (let x = ROOM.left; x < ROOM.right; x += 1)
    for (let z = ROOM.back; z < ROOM.front; z += 1) v.box("floor", x, -1, z, 1, 1, 1, tint(0.1));
  // Back wall with log posts and a rail under the canopy.
  for (let x = ROOM.left; x < ROOM.right; x += 1)
    for (let y = 0; y < ROOM.ceiling; y += 1) wallBlock(v, tint, x, y, ROOM.back - 1);
  for (const x of [ROOM.left, ...posts, ROOM.right - 0.7]) v.box("log", x, 0, ROOM.back - 0.5, 0.7, ROOM.ceiling, 0.6, tint(0.1));
  v.box("log", ROOM.left, 4.3, ROOM.back - 0.5, ROOM.right - ROOM.left, 0.6, 0.6, tint(0.1));
  v.box("trim", ROOM.left, 1, ROOM.back - 0.12, ROOM.right - ROOM.left, 0.14, 0.12);
  // Left wall with a window (z -1.5..2.5, y 1.5..4.5) framed in logs.
  const window = { z0: -1.5, z1: 2.5, y0: 1.5, y1: 4.5 };
  for (let z = ROOM.back; z < ROOM.front; z += 1)
    for (let y = 0; y < ROOM.ceiling; y += 1) {
      const open = z >= window.z0 && z + 1 <= window.z1 && y >= window.y0 - 0.5 && y + 1 <= window.y1 + 0.5;
      if (!open) wallBlock(v, tint, ROOM.left - 1, y, z);
    }
  v.box("log", ROOM.left - 0.3, window.y0 - 0.3, window.z0 - 0.3, 0.6, 0.3, window.z1 - window.z0 + 0.6);
  v.box("log", ROOM.left - 0.3, window.y1, window.z0 - 0.3, 0.6, 0.3, window.z1 - window.z0 + 0.6);
  for (const z of [window.z0 - 0.3, (window.z0 + window.z1) / 2 - 0.1, window.z1])
    v.box("log", ROOM.left - 0.3, window.y0, z, 0.4, window.y1 - window.y0, z === window.z0 - 0.3 || z === window.z1 ? 0.3 : 0.2);
  v.box("outside", ROOM.left - 6, -4, -8, 0.2, 16, 24);
  // Right wall and ceiling close the room so the sun only comes in through the window.
  for (let z = ROOM.back; z < ROOM.front; z += 1)
    for (let y = 0; y < ROOM.ceiling; y += 1) wallBlock(v, tint, ROOM.right, y, z);
  v.box("trim", ROOM.left - 1, ROOM.ceiling, ROOM.back - 1, ROOM.right - ROOM.left + 2, 1, ROOM.front - ROOM.back + 1);
}

const BOOK_COLOURS = ["#8e3530", "#2f5d8a", "#3f7a4b", "#c79a3b", "#6a4080", "#e0d4b8", "#3b3a45", "#b4562c", "#4f7f86"];

/** A bookcase against the back wall with a niche (x0..x1 on the shelf at nicheShelf) kept clear. */
function buildBookcase(v, random, { x0, x1, shelves, depth, niche }) {
  const z = ROOM.back;
  const top = shelves[shelves.length - 1] + 0.12;
  v.box("trim", x0 - 0.15, 0, z, 0.15, top, depth, shade("#ffffff", 0.95));
  v.box("trim", x1, 0, z, 0.15, top, depth, shade("#ffffff", 0.95));
  v.box("trim", x0 - 0.15, top, z, x1 - x0 + 0.3, 0.15, depth + 0.05);
  v.box("wall", x0, 0, z, x1 - x0, top, 0.08, shade("#ffffff", 0.55));
  shelves.forEach((y, i) => {
    v.box("trim", x0, y - 0.1, z, x1 - x0, 0.1, depth);
    const next = i + 1 < shelves.length ? shelves[i + 1] - 0.1 : null;
    if (next === null) return;
    const room = next - y;
    let x = x0 + 0.03;
    while (x < x1 - 0.08) {
      if (niche && i === niche.shelf && x > niche.x0 - 0.06 && x < niche.x1) {
        x = niche.x1;
        continue;
      }
      if (random() < 0.08) {
        // A small stack of books lying flat.
        const w = random.range(0.35, 0.5);
        if (x + w > x1) break;
        let y0 = y;
        for (let n = random.int(2, 4); n > 0; n -= 1) {
          const h = random.range(0.06, 0.1);
          v.box("plain", x, y0, z + 0.08, w - random.range(0, 0.08), h, depth - 0.16, shade(random.pick(BOOK_COLOURS), random.range(0.8, 1)));
          y0 += h;
        }
        x += w + 0.04;
        continue;
      }
      const w = random.range(0.07, 0.14);
      if (x + w > x1 - 0.02) break;
      const h = room * random.range(0.62, 0.9);
      const d = depth - random.range(0.1, 0.22);
      v.box("plain", x, y, z + 0.08, w, h, d, shade(random.pick(BOOK_COLOURS), random.range(0.78, 1.02)));
      x += w + (random() < 0.15 ? random.range(0.03, 0.12) : 0.004);
    }
  });
}

/** A lantern whose glowing core is centred at `c`; `chainTo` hangs it from that height. */
function buildLantern(v, c, size, chainTo) {
  const s = size;
  const iron = shade("#3a2f2a");
  v.box("glow", c.x - s * 0.3, c.y - s * 0.32, c.z - s * 0.3, s * 0.6, s * 0.64, s * 0.6);
  v.box("iron", c.x - s * 0.42, c.y - s * 0.5, c.z - s * 0.42, s * 0.84, s * 0.16, s * 0.84, iron);
  v.box("iron", c.x - s * 0.42, c.y + s * 0.34, c.z - s * 0.42, s * 0.84, s * 0.12, s * 0.84, iron);
  v.box("iron", c.x - s * 0.28, c.y + s * 0.46, c.z - s * 0.28, s * 0.56, s * 0.1, s * 0.56, iron);
  for (const [dx, dz] of [[-1, -1], [1, -1], [-1, 1], [1, 1]])
    v.box("iron", c.x + dx * s * 0.36 - s * 0.06, c.y - s * 0.34, c.z + dz * s * 0.36 - s * 0.06, s * 0.12, s * 0.7, s * 0.12, iron);
  v.box("iron", c.x - s * 0.06, c.y + s * 0.56, c.z - s * 0.2, s * 0.12, s * 0.18, s * 0.4, iron);
  if (chainTo !== undefined) {
    for (let y = c.y + s * 0.72, i = 0; y < chainTo; y += s * 0.2, i += 1) {
      const wide = i % 2 === 0;
      v.box("iron", c.x - s * (wide ? 0.08 : 0.03), y, c.z - s * (wide ? 0.03 : 0.08), s * (wide ? 0.16 : 0.06), s * 0.18, s * (wide ? 0.06 : 0.16), iron);
    }
  }
}

function lanternLight(scene, c, power) {
  const light = new THREE.PointLight(0xffb060, power, 0, 2);
  light.position.copy(c);
  light.layers.enableAll();
  scene.add(light);
}

function buildRug(v, random, centre, w, d) {
  const cell = 0.25;
  const cols = Math.round(w / cell);
  const rows = Math.round(d / cell);
  for (let i = 0; i < cols; i += 1)
    for (let j = 0; j < rows; j += 1) {
      const edge = Math.min(i, j, cols - 1 - i, rows - 1 - j);
      const stripe = Math.abs(j - (rows - 1) / 2);
      let colour = "#b8463c";
      if (edge === 0) colour = "#e9d9b6";
      else if (edge === 1) colour = "#7a2e2a";
      else if (edge === 2) colour = "#d9913e";
      else if (Math.round(stripe) % 3 === 0) colour = "#e9d9b6";
      v.box("wool", centre.x - w / 2 + i * cell, 0, centre.z - d / 2 + j * cell, cell, 0.07, cell, shade(colour, random.range(0.92, 1.03)));
    }
}

/** A clump of leaf blocks around `c`, roughly an ellipsoid of radii r, with cubes of `size`. */
function leafClump(v, random, kind, c, r, size, fill = 0.8, skip = () => false) {
  for (let x = -r[0]; x <= r[0]; x += size)
    for (let y = -r[1]; y <= r[1]; y += size)
      for (let z = -r[2]; z <= r[2]; z += size) {
        const d = (x / r[0]) ** 2 + (y / r[1]) ** 2 + (z / r[2]) ** 2;
        if (d > 1 || random() > fill) continue;
        if (skip(new THREE.Vector3(c.x + x, c.y + y, c.z + z))) continue;
        v.box(kind, c.x + x, c.y + y, c.z + z, size, size, size, shade("#ffffff", random.range(0.8, 1.05), [random.range(-8, 8), random.range(-4, 6), 0]));
      }
}

/**
 * Sets the fox down on the rug so that, seen through the camera, its lowest edge lies on the
 * floor line and its middle on the fox point.
 */
function placeFox(v, random, camera) {
  const cells = foxCells(random);
  const size = 0.062;
  const lift = 0.07;
  const corners = (dx, dz) =>
    cells.flatMap(({ x, y, z }) => [0, 1].flatMap((i) => [0, 1].map((k) =>
      new THREE.Vector3(dx + (x + i) * size, lift + y * size, dz + (z + k) * size).project(camera))));
  const start = pictureHit(camera, POINTS.fox[0], POINTS.floorLine, "y", lift);
  let dx = start.x;
  let dz = start.z - 9 * size;
  for (let round = 0; round < 6; round += 1) {
    const points = corners(dx, dz);
    const lowest = (1 - Math.min(...points.map((p) => p.y))) / 2;
    const middle = (Math.min(...points.map((p) => p.x)) + Math.max(...points.map((p) => p.x)) + 2) / 4;
    dz += (POINTS.floorLine - lowest) * 12;
    dx += (POINTS.fox[0] - middle) * 8;
  }
  for (const { x, y, z, colour } of cells) v.box("fur", dx + x * size, lift + y * size, dz + z * size, size, size, size, colour);
}

/** A low chest of drawers on the right of the back wall, with a plant and a candle on top. */
function buildDresser(v, random, camera) {
  const left = pictureHit(camera, 0.76, 0.5, "z", ROOM.back + 0.4).x;
  const x0 = left;
  const x1 = ROOM.right - 0.8;
  const z = ROOM.back;
  const h = 1.15;
  v.box("panel", x0, 0, z, x1 - x0, h, 0.8, shade("#ffffff", 0.8));
  v.box("trim", x0 - 0.06, h, z, x1 - x0 + 0.12, 0.1, 0.86);
  for (const y of [0.15, 0.6]) {
    v.box("trim", x0 + 0.08, y, z + 0.8, x1 - x0 - 0.16, 0.38, 0.04, shade("#ffffff", 0.95));
    v.box("iron", (x0 + x1) / 2 - 0.1, y + 0.16, z + 0.84, 0.2, 0.06, 0.04, shade("#c9a45a"));
  }
  // Terracotta pot with a leafy plant.
  const px = x0 + 0.5;
  v.box("plain", px - 0.22, h + 0.1, z + 0.2, 0.44, 0.36, 0.44, shade("#b8623a"));
  v.box("plain", px - 0.26, h + 0.42, z + 0.16, 0.52, 0.08, 0.52, shade("#a4522e"));
  leafClump(v, random, "leaves", new THREE.Vector3(px - 0.1, h + 0.8, z + 0.3), [0.45, 0.4, 0.35], 0.14, 0.75);
  // A wall shelf above with jars and a trailing plant.
  const sy = h + 1.25;
  v.box("trim", x0 + 0.1, sy, z, x1 - x0 - 0.2, 0.1, 0.45);
  for (const bx of [x0 + 0.2, x1 - 0.3]) v.box("trim", bx, sy - 0.3, z, 0.08, 0.3, 0.35);
  let jx = x0 + 0.3;
  for (const [colour, jh] of [["#6f9fb0", 0.34], ["#c9a15a", 0.26], ["#8fb98a", 0.4], ["#d9c7a3", 0.22]]) {
    v.box("plain", jx, sy + 0.1, z + 0.12, 0.22, jh, 0.22, shade(colour));
    v.box("trim", jx + 0.03, sy + 0.1 + jh, z + 0.15, 0.16, 0.05, 0.16);
    jx += 0.32;
  }
  leafClump(v, random, "leaves", new THREE.Vector3(x1 - 0.55, sy + 0.25, z + 0.25), [0.3, 0.2, 0.2], 0.1, 0.8);
  for (let y = sy; y > sy - 0.6; y -= 0.09) v.box("leaves", x1 - 0.5 + Math.sin(y * 11) * 0.04, y - 0.09, z + 0.35, 0.09, 0.09, 0.09);
  // A short stack of books.
  let y = h + 0.1;
  for (const colour of ["#2f5d8a", "#c79a3b", "#8e3530"]) {
    v.box("plain", x1 - 0.7, y, z + 0.2, 0.5, 0.09, 0.38, shade(colour));
    y += 0.09;
  }
}

export function buildRoom() {
  const random = seeded(20240611);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color("#1a120c");
  const camera = makeCamera();
  const v = new Voxels();
  const m = materials();
  declareKinds(v, m);

  // Lantern in the bookcase niche, on the fixed picture point.
  const [lx, ly] = POINTS.lanterns[0];
  const shelfFront = ROOM.back + 0.75;
  const nicheLantern = pictureHit(camera, lx, ly, "z", shelfFront - 0.25);
  const lanternSize = 0.5;
  const nicheShelf = nicheLantern.y - lanternSize * 0.5;
  const shelfGap = 0.95;
  const below = [];
  for (let y = nicheShelf - shelfGap; y > 0.5; y -= shelfGap) below.unshift(y);
  // The bookcase, with a log post of the back wall right beside it.
  buildShell(v, random, [nicheLantern.x + 1.75]);
  buildBookcase(v, random, {
    x0: nicheLantern.x - 2.3,
    x1: nicheLantern.x + 1.6,
    shelves: [0.12, ...below, nicheShelf, nicheShelf + shelfGap, nicheShelf + shelfGap * 2],
    depth: 0.75,
    niche: { shelf: below.length + 1, x0: nicheLantern.x - 0.4, x1: nicheLantern.x + 0.4 },
  });
  buildLantern(v, nicheLantern, lanternSize);
  lanternLight(scene, nicheLantern.clone().add(new THREE.Vector3(0, 0, 0.25)), 6);

  // Two lanterns hanging on the right: one among the leaves, one lower on a long chain.
  const hang = [[POINTS.lanterns[1], 3.3, 0.4], [POINTS.lanterns[2], 2.4, 0.46]];
  const hanging = hang.map(([[px, py], z, size]) => {
    const c = pictureHit(camera, px, py, "z", z);
    buildLantern(v, c, size, 5.2);
    lanternLight(scene, c, 7);
    return c;
  });

  // The fox on its rug: its front row on the floor line, centred on the fox point.
  const floorAt = pictureHit(camera, POINTS.fox[0], POINTS.floorLine, "y", 0);
  buildRug(v, random, new THREE.Vector3(floorAt.x, 0, floorAt.z - 0.55), 3.25, 2.25);
  placeFox(v, random, camera);
  buildDresser(v, random, camera);

  // Leaves along the top: a canopy on a log beam close to the lens, kept clear in front of the lanterns.
  const clear = [...hanging, nicheLantern].map((c) => ({ at: c.clone().project(camera), depth: c.distanceTo(camera.position) }));
  const open = (p) => {
    const q = p.clone().project(camera);
    const d = p.distanceTo(camera.position);
    return clear.some(({ at, depth }) => d < depth && Math.hypot((q.x - at.x) * 5 / 3, q.y - at.y) < 0.2);
  };
  v.box("log", ROOM.left, 3.8, 4.9, ROOM.right - ROOM.left, 0.4, 0.4);
  for (let px = -0.05; px < 1.08; px += random.range(0.035, 0.07)) {
    const c = pictureHit(camera, px, random.range(0.03, 0.13), "z", random.range(4.3, 5.5));
    const r = [random.range(0.35, 0.7), random.range(0.22, 0.38), random.range(0.3, 0.5)];
    leafClump(v, random, "leaves", c, r, 0.15, 0.75, open);
  }
  // A few trailing strands hanging from the canopy.
  for (let i = 0; i < 7; i += 1) {
    const top = pictureHit(camera, random.range(0.2, 0.95), 0.14, "z", random.range(4.4, 5.2));
    const length = random.range(0.2, 0.5);
    for (let y = top.y; y > top.y - length; y -= 0.08) {
      const x = top.x + Math.sin(y * 9) * 0.05;
      if (!open(new THREE.Vector3(x, y, top.z))) v.box("leaves", x, y - 0.08, top.z, 0.08, 0.08, 0.08, shade("#ffffff", random.range(0.85, 1.05)));
    }
  }

  // A bush right in front of the lens at the right front (the blurred layer).
  for (let i = 0; i < 30; i += 1) {
    const py = random.range(0.52, 1.05);
    const c = pictureHit(camera, random.range(0.87 + (1 - py) * 0.08, 1.05), py, "z", random.range(6.9, 7.5));
    leafClump(v, random, "leavesFront", c, [random.range(0.12, 0.22), random.range(0.14, 0.26), 0.12], 0.08, 0.75);
  }

  v.addTo(scene);

  // Lights: the sun through the window, a warm fill, a cool sky bounce.
  const sun = new THREE.DirectionalLight(0xffe0a8, 9);
  sun.position.set(-14, 12, 5);
  sun.target.position.set(0, 0, -1);
  sun.castShadow = true;
  sun.shadow.mapSize.set(4096, 4096);
  Object.assign(sun.shadow.camera, { left: -16, right: 16, top: 16, bottom: -16, near: 1, far: 60 });
  sun.shadow.bias = -0.0004;
  sun.shadow.radius = 4;
  sun.layers.enableAll();
  scene.add(sun, sun.target);
  const fill = new THREE.HemisphereLight(0xffe6c4, 0x8a6040, 1.35);
  fill.layers.enableAll();
  scene.add(fill);
  return { scene, camera };
}
