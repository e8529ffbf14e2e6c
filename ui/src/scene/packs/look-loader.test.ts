import { describe, expect, it } from "vitest";
import { loadPackLook, parseAnimation, parseDisplay, spriteFrameAt } from "./look-loader";
import type { FetchedFile, PackFetcher, PictureSource } from "./look-types";

/** A fetcher over a table of files; pictures are "WxH" texts that the decoder below reads. */
function fetcherOf(files: Record<string, string>, fromPack = new Set<string>(), game = true) {
  const requests: string[][] = [];
  const fetcher: PackFetcher = async (paths) => {
    requests.push(paths);
    const answered: FetchedFile[] = paths
      .filter((path) => path in files)
      .map((path) => ({ path, data: files[path], fromPack: fromPack.has(path) }));
    return { game, files: answered };
  };
  return { fetcher, requests };
}

const decode = async (data: string) => {
  const match = /^(\d+)x(\d+)$/.exec(data);
  return match ? ({ width: Number(match[1]), height: Number(match[2]) } as unknown as PictureSource) : null;
};
const placeholder = () => ({ width: 16, height: 16 }) as unknown as PictureSource;
const options = { decode, placeholder };
const model = (value: object) => JSON.stringify(value);

describe("loadPackLook", () => {
  it("resolves parents, textures and elements, with the model's own elements first", async () => {
    const { fetcher, requests } = fetcherOf({
      "models/block/cube.json": model({
        elements: [{ from: [0, 0, 0], to: [16, 16, 16], faces: { up: { texture: "#up", rotation: 45, uv: [0, 0, 16] }, down: { texture: "#down", rotation: 90 } } }],
      }),
      "models/block/cube_all.json": model({ parent: "minecraft:block/cube", textures: { up: "#all", down: "#all" } }),
      "models/block/stone.json": model({ parent: "block/cube_all", textures: { all: "minecraft:blocks/stone" } }),
      "textures/blocks/stone.png": "16x16",
    });
    const look = await loadPackLook(fetcher, { models: ["block/stone", "block/stone"], pictures: [] }, options);
    const stone = look.models["block/stone"];
    expect(stone.generated).toBe(false);
    expect(stone.textures).toEqual({ all: "blocks/stone", up: "blocks/stone", down: "blocks/stone" });
    expect(stone.elements[0].faces.up).toEqual({ texture: "blocks/stone", uv: undefined, rotation: 0, cullface: undefined, tintindex: undefined });
    expect(stone.elements[0].faces.down?.rotation).toBe(90);
    // One request per round of models, then one for every picture with its animation.
    expect(requests).toEqual([
      ["models/block/stone.json"],
      ["models/block/cube_all.json"],
      ["models/block/cube.json"],
      ["textures/blocks/stone.png", "textures/blocks/stone.png.mcmeta"],
    ]);
    expect(look.sprites["blocks/stone"].missing).toBe(false);
  });

  it("stops at loops, after 16 models and after 8 rounds", async () => {
    const files: Record<string, string> = {
      "models/a.json": model({ parent: "b", textures: { t: "x" } }),
      "models/b.json": model({ parent: "a", textures: { t: "y", u: "#u" } }),
    };
    for (let n = 0; n < 20; n += 1) files[`models/c${n}.json`] = model({ parent: `c${n + 1}`, textures: { [`v${n}`]: `p${n}` } });
    const { fetcher, requests } = fetcherOf(files);
    const look = await loadPackLook(fetcher, { models: ["a", "c0"], pictures: [] }, options);
    expect(look.models.a.textures).toEqual({ t: "x" });  // the self reference resolves to nothing
    expect(requests.length).toBe(8 + 1);
    // c0..c7 were fetched in eight rounds: the chain resolves from those alone.
    expect(Object.keys(look.models.c0.textures).sort()).toEqual(["v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7"]);
    const long: Record<string, string> = {};
    for (let n = 0; n < 20; n += 1) long[`models/d${n}.json`] = model({ parent: `d${n + 1}`, textures: { [`v${n}`]: `p${n}` } });
    const all = fetcherOf(long);
    // With every model of the chain known in the first round, the walk still stops after 16.
    const wide = await loadPackLook(all.fetcher, { models: Array.from({ length: 20 }, (_, n) => `d${n}`), pictures: [] }, options);
    expect(Object.keys(wide.models.d0.textures).length).toBe(16);
  });

  it("marks generated items, clamps display transforms and counts the pack's pictures", async () => {
    const { fetcher } = fetcherOf(
      {
        "models/item/generated.json": model({ parent: "builtin/generated", display: { ground: { translation: [80, -80, 8], scale: [-10, 10, 2] } } }),
        "models/item/sword.json": model({ parent: "item/generated", textures: { layer0: "items/sword" } }),
        "textures/items/sword.png": "16x16",
        "textures/font/ascii.png": "128x128",
      },
      new Set(["textures/items/sword.png", "textures/font/ascii.png"]),
      false,
    );
    const look = await loadPackLook(fetcher, { models: ["item/sword"], pictures: ["font/ascii", "gui/icons"] }, options);
    const sword = look.models["item/sword"];
    expect(sword.generated).toBe(true);
    expect(sword.display.ground).toEqual({ rotation: [0, 0, 0], translation: [1.5, -1.5, 0.5], scale: [-4, 4, 2] });
    expect(look.game).toBe(false);
    expect(look.sprites["gui/icons"].missing).toBe(true);
    expect(look.shown).toBe(2);  // the font is not counted
    expect(look.changed).toBe(1);
  });

  it("refuses model files nested deeper than the cap", async () => {
    const deep = `{"parent":"x","elements":${"[".repeat(200)}${"]".repeat(200)}}`;
    const { fetcher } = fetcherOf({ "models/deep.json": deep });
    const look = await loadPackLook(fetcher, { models: ["deep"], pictures: [] }, options);
    expect(look.models.deep).toBeUndefined();
  });
});

describe("animations", () => {
  it("reads frames from the animation object", () => {
    expect(parseAnimation(null, 16, 64)).toEqual({ frameHeight: 64, frames: [{ index: 0, time: 1 }] });
    expect(parseAnimation({ animation: {} }, 16, 64).frames).toEqual([0, 1, 2, 3].map((index) => ({ index, time: 1 })));
    expect(parseAnimation({ animation: { frametime: 3, frames: [1, { index: 2, time: 5 }, { index: 4 }, { index: 0, time: 0 }] } }, 16, 64).frames).toEqual([
      { index: 1, time: 3 },
      { index: 2, time: 5 },
    ]);
    expect(parseAnimation({ animation: { frames: [{ index: 4 }, { index: 1, time: 0 }] } }, 16, 64).frames.length).toBe(4);
    expect(parseAnimation({ animation: { height: 32 } }, 16, 64).frameHeight).toBe(32);
  });

  it("shows the frame of the time in ticks of 50 ms", () => {
    const sprite = { frames: [{ index: 2, time: 1 }, { index: 0, time: 3 }] };
    expect([0, 49, 50, 199, 200, 250].map((t) => spriteFrameAt(sprite, t))).toEqual([2, 2, 0, 0, 2, 0]);
    expect(spriteFrameAt({ frames: [{ index: 3, time: 1 }] }, 12345)).toBe(3);
  });

  it("keeps display defaults for unreadable triples", () => {
    expect(parseDisplay({ rotation: [1, 2], translation: "x", scale: [1, 2, Infinity] })).toEqual({
      rotation: [0, 0, 0],
      translation: [0, 0, 0],
      scale: [1, 1, 1],
    });
  });
});
