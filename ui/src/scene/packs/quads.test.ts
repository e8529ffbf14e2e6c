import { describe, expect, it } from "vitest";
import type { ResolvedModel } from "./look-types";
import { blockQuads, faceOfVector, itemQuads } from "./quads";

const cube = (faces: ResolvedModel["elements"][number]["faces"], extra: Partial<ResolvedModel["elements"][number]> = {}): ResolvedModel => ({
  generated: false,
  textures: {},
  display: {},
  fromPack: false,
  elements: [{ from: [0, 0, 0], to: [16, 16, 16], shade: true, faces, ...extra }],
});

describe("blockQuads", () => {
  it("lays out faces with their corners, default picture corners and shade", () => {
    const [up, north] = blockQuads(cube({ up: { texture: "t", rotation: 0 }, north: { texture: "n", rotation: 90, cullface: "north" } }));
    expect(up.corners).toEqual([[0, 1, 0], [0, 1, 1], [1, 1, 1], [1, 1, 0]]);
    expect(up.uvs).toEqual([[0, 0], [0, 1], [1, 1], [1, 0]]);
    expect(up.shade).toBe(1);
    expect(north.shade).toBe(0.8);
    // A quarter turn of the face's picture starts one base position later.
    expect(north.uvs).toEqual([[0, 1], [1, 1], [1, 0], [0, 0]]);
    expect(north.cullface).toBe("north");
  });

  it("turns the block about its vertical axis, cull faces with it", () => {
    const [north] = blockQuads(cube({ north: { texture: "n", rotation: 0, cullface: "north" } }), 90);
    expect(north.cullface).toBe("east");
    expect(north.shade).toBe(0.6);  // now facing east
    const [turned] = blockQuads(cube({ north: { texture: "n", rotation: 0, cullface: "north" } }), 180);
    expect(turned.cullface).toBe("south");
  });

  it("rotates elements with rescale, and honours shade off", () => {
    const model = cube({ south: { texture: "s", rotation: 0 } }, {
      from: [0, 0, 8],
      to: [16, 16, 8],
      rotation: { origin: [8, 8, 8], axis: "y", angle: 45, rescale: true },
      shade: false,
    });
    const [quad] = blockQuads(model);
    expect(quad.shade).toBe(1);
    const [x, , z] = quad.corners[0];
    // Turned by 45 degrees and stretched by 1 / cos 45: the corner lands on the block's edge.
    expect(x).toBeCloseTo(0);
    expect(z).toBeCloseTo(1);
  });

  it("names a vector's face by its largest part", () => {
    expect([faceOfVector([0, -2, 1]), faceOfVector([3, 1, 3]), faceOfVector([0, 1, -4])]).toEqual(["down", "east", "north"]);
  });
});

describe("itemQuads", () => {
  it("extrudes a picture by a pixel with merged edge runs", () => {
    // A 4 x 4 picture with a 3-pixel row on top and one pixel below its middle.
    const solid = new Set(["0,0", "1,0", "2,0", "1,1"]);
    const quads = itemQuads("p", { width: 4, height: 4, solid: (x, y) => solid.has(`${x},${y}`) }, 1);
    const byFace = (shade: number) => quads.filter((quad) => quad.shade === shade).length;
    expect(quads[0].corners[0][2]).toBeCloseTo((8.5 + 0.002) / 16);
    expect(quads[1].corners[0][2]).toBeCloseTo((7.5 - 0.002) / 16);
    // up: one run of the top row, down: two runs beside the middle pixel plus the middle pixel's own bottom.
    const ups = quads.slice(2).filter((quad) => quad.shade === 1);
    expect(ups.length).toBe(1);
    expect(byFace(0.62)).toBe(3);
    // west and east: the row's ends and the middle pixel's sides.
    expect(byFace(0.8)).toBe(4);
    expect(quads.every((quad) => quad.tintindex === 1)).toBe(true);
  });
});
