// Models as textured quads: block elements with their rotations, the block's
// turn and default picture corners, and flat item layers extruded by one pixel
// with their edges merged into runs.

import type { FaceName, FaceQuad, ModelElement, ResolvedModel, Triple } from "./look-types";

type Corner = Triple;
type Uv = [number, number];

function faceCorners(face: FaceName, from: Triple, to: Triple): [Corner, Corner, Corner, Corner] {
  const [x1, y1, z1] = from;
  const [x2, y2, z2] = to;
  switch (face) {
    case "down":
      return [[x1, y1, z2], [x1, y1, z1], [x2, y1, z1], [x2, y1, z2]];
    case "up":
      return [[x1, y2, z1], [x1, y2, z2], [x2, y2, z2], [x2, y2, z1]];
    case "north":
      return [[x2, y2, z1], [x2, y1, z1], [x1, y1, z1], [x1, y2, z1]];
    case "south":
      return [[x1, y2, z2], [x1, y1, z2], [x2, y1, z2], [x2, y2, z2]];
    case "west":
      return [[x1, y2, z1], [x1, y1, z1], [x1, y1, z2], [x1, y2, z2]];
    case "east":
      return [[x2, y2, z2], [x2, y1, z2], [x2, y1, z1], [x2, y2, z1]];
  }
}

function defaultUv(face: FaceName, from: Triple, to: Triple): [number, number, number, number] {
  const [x1, y1, z1] = from;
  const [x2, y2, z2] = to;
  switch (face) {
    case "down":
      return [x1, 16 - z2, x2, 16 - z1];
    case "up":
      return [x1, z1, x2, z2];
    case "north":
      return [16 - x2, 16 - y2, 16 - x1, 16 - y1];
    case "south":
      return [x1, 16 - y2, x2, 16 - y1];
    case "west":
      return [z1, 16 - y2, z2, 16 - y1];
    case "east":
      return [16 - z2, 16 - y2, 16 - z1, 16 - y1];
  }
}

function rotateElement(corner: Corner, element: ModelElement): Corner {
  const rotation = element.rotation;
  if (!rotation || rotation.angle === 0) return corner;
  const radians = (rotation.angle * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const scale = rotation.rescale ? 1 / Math.cos(Math.abs(radians)) : 1;
  const [ox, oy, oz] = rotation.origin;
  let [x, y, z] = [corner[0] - ox, corner[1] - oy, corner[2] - oz];
  if (rotation.axis === "x") [y, z] = [(y * cos - z * sin) * scale, (y * sin + z * cos) * scale];
  else if (rotation.axis === "y") [x, z] = [(x * cos + z * sin) * scale, (-x * sin + z * cos) * scale];
  else [x, y] = [(x * cos - y * sin) * scale, (x * sin + y * cos) * scale];
  return [x + ox, y + oy, z + oz];
}

function turnCorner(corner: Corner, turn: number): Corner {
  if (turn === 0) return corner;
  const c = (-turn * Math.PI) / 180;
  const dx = corner[0] - 8;
  const dz = corner[2] - 8;
  return [dx * Math.cos(c) + dz * Math.sin(c) + 8, corner[1], -dx * Math.sin(c) + dz * Math.cos(c) + 8];
}

/** The face a vector points to: the largest component decides, y first, then x. */
export function faceOfVector(v: Triple): FaceName {
  const [x, y, z] = v;
  if (Math.abs(y) >= Math.abs(x) && Math.abs(y) >= Math.abs(z)) return y >= 0 ? "up" : "down";
  if (Math.abs(x) >= Math.abs(z)) return x >= 0 ? "east" : "west";
  return z >= 0 ? "south" : "north";
}

const sub = (a: Triple, b: Triple): Triple => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const cross = (a: Triple, b: Triple): Triple => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

/** The unit step towards each face's neighbour. */
export const FACE_NORMALS: Record<FaceName, Triple> = {
  down: [0, -1, 0],
  up: [0, 1, 0],
  north: [0, 0, -1],
  south: [0, 0, 1],
  west: [-1, 0, 0],
  east: [1, 0, 0],
};
const BLOCK_SHADE: Record<FaceName, number> = { down: 0.5, up: 1, north: 0.8, south: 0.8, west: 0.6, east: 0.6 };

/** The quads of a block model turned by 0, 90, 180 or 270 degrees about the vertical axis. */
export function blockQuads(model: ResolvedModel, turn = 0): FaceQuad[] {
  const quads: FaceQuad[] = [];
  for (const element of model.elements) {
    for (const [name, face] of Object.entries(element.faces) as [FaceName, NonNullable<ModelElement["faces"][FaceName]>][]) {
      const corners = faceCorners(name, element.from, element.to).map((corner) =>
        turnCorner(rotateElement(corner, element), turn),
      ) as [Corner, Corner, Corner, Corner];
      const direction = faceOfVector(cross(sub(corners[1], corners[0]), sub(corners[2], corners[1])));
      const [left, top, right, bottom] = face.uv ?? defaultUv(name, element.from, element.to);
      const base: Uv[] = [[left, top], [left, bottom], [right, bottom], [right, top]];
      const shift = face.rotation / 90;
      const uvs = [0, 1, 2, 3].map((i) => {
        const [u, v] = base[(i + shift) % 4];
        return [u / 16, v / 16] as Uv;
      }) as FaceQuad["uvs"];
      let cullface: FaceName | undefined;
      if (face.cullface) {
        const normal = FACE_NORMALS[face.cullface];
        const moved = turnCorner([normal[0] * 4 + 8, normal[1] * 4 + 8, normal[2] * 4 + 8], turn);
        cullface = faceOfVector([moved[0] - 8, moved[1] - 8, moved[2] - 8]);
      }
      quads.push({
        texture: face.texture,
        corners: corners.map((c) => [c[0] / 16, c[1] / 16, c[2] / 16]) as FaceQuad["corners"],
        uvs,
        shade: element.shade ? BLOCK_SHADE[direction] : 1,
        tintindex: face.tintindex,
        cullface,
      });
    }
  }
  return quads;
}

/** Which pixels of a picture's first frame are solid (alpha not 0). */
export interface Solidity {
  width: number;
  height: number;
  solid(x: number, y: number): boolean;
}

const ITEM_SHADE: Record<FaceName, number> = { down: 0.62, up: 1, north: 1, south: 1, west: 0.8, east: 0.8 };
const INSET = 0.05;

function quad(texture: string, corners: Corner[], uvs: Uv[], face: FaceName, layer: number): FaceQuad {
  return {
    texture,
    corners: corners.map((c) => [c[0] / 16, c[1] / 16, c[2] / 16]) as FaceQuad["corners"],
    uvs: uvs as FaceQuad["uvs"],
    shade: ITEM_SHADE[face],
    tintindex: layer,
  };
}

/** The flat item model of one picture layer, one pixel thick, edges merged into runs. */
export function itemQuads(texture: string, pixels: Solidity, layer: 0 | 1): FaceQuad[] {
  const { width, height } = pixels;
  const d = 0.002 * layer;
  const front = 8.5 + d;
  const back = 7.5 - d;
  const px = 16 / width;
  const py = 16 / height;
  const quads: FaceQuad[] = [
    quad(texture, [[0, 16, front], [0, 0, front], [16, 0, front], [16, 16, front]], [[0, 0], [0, 1], [1, 1], [1, 0]], "south", layer),
    quad(texture, [[16, 16, back], [16, 0, back], [0, 0, back], [0, 16, back]], [[1, 0], [1, 1], [0, 1], [0, 0]], "north", layer),
  ];
  const solid = (x: number, y: number) => x >= 0 && y >= 0 && x < width && y < height && pixels.solid(x, y);
  // Rows: "up" edges look at the row above, "down" edges at the row below.
  for (let y = 0; y < height; y += 1) {
    for (const face of ["up", "down"] as const) {
      const other = face === "up" ? y - 1 : y + 1;
      let x = 0;
      while (x < width) {
        if (!solid(x, y) || solid(x, other)) {
          x += 1;
          continue;
        }
        const start = x;
        while (x < width && solid(x, y) && !solid(x, other)) x += 1;
        const edgeY = 16 - (face === "up" ? y : y + 1) * py;
        const x1 = start * px;
        const x2 = x * px;
        const v1 = (y + INSET) / height;
        const v2 = (y + 1 - INSET) / height;
        const u1 = start / width;
        const u2 = x / width;
        quads.push(
          face === "up"
            ? quad(texture, [[x1, edgeY, back], [x1, edgeY, front], [x2, edgeY, front], [x2, edgeY, back]], [[u1, v1], [u1, v2], [u2, v2], [u2, v1]], face, layer)
            : quad(texture, [[x1, edgeY, front], [x1, edgeY, back], [x2, edgeY, back], [x2, edgeY, front]], [[u1, v1], [u1, v2], [u2, v2], [u2, v1]], face, layer),
        );
      }
    }
  }
  // Columns: "west" edges look at the column to the left, "east" to the right.
  for (let x = 0; x < width; x += 1) {
    for (const face of ["west", "east"] as const) {
      const other = face === "west" ? x - 1 : x + 1;
      let y = 0;
      while (y < height) {
        if (!solid(x, y) || solid(other, y)) {
          y += 1;
          continue;
        }
        const start = y;
        while (y < height && solid(x, y) && !solid(other, y)) y += 1;
        const edgeX = (face === "west" ? x : x + 1) * px;
        const yTop = 16 - start * py;
        const yBottom = 16 - y * py;
        const u1 = (x + INSET) / width;
        const u2 = (x + 1 - INSET) / width;
        const v1 = start / height;
        const v2 = y / height;
        quads.push(
          face === "west"
            ? quad(texture, [[edgeX, yTop, back], [edgeX, yBottom, back], [edgeX, yBottom, front], [edgeX, yTop, front]], [[u1, v1], [u1, v2], [u2, v2], [u2, v1]], face, layer)
            : quad(texture, [[edgeX, yTop, front], [edgeX, yBottom, front], [edgeX, yBottom, back], [edgeX, yTop, back]], [[u1, v1], [u1, v2], [u2, v2], [u2, v1]], face, layer),
        );
      }
    }
  }
  return quads;
}
