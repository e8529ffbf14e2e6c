// The preview's answer to `packFiles`: models made by rule, fire animation
// metadata, and drawn textures, with the first sample pack overriding a few.

import { drawPackTexture } from "./preview-pictures";
import type { PackFile, PackFiles } from "./types";

const CUBE_FACES = ["down", "up", "north", "south", "west", "east"] as const;
// Blocks the game draws flat, like items.
const FLAT_BLOCKS = new Set(["torch", "ladder", "vine"]);
// Item names whose textures kept their old names in 1.8-era packs.
const OLD_ITEM_TEXTURES: Record<string, string> = {
  golden_sword: "gold_sword",
  wooden_sword: "wood_sword",
  golden_apple: "apple_golden",
  fishing_rod: "fishing_rod_uncast",
};
const HELD_TOOL = /_(sword|pickaxe|axe|shovel|hoe)$|^(stick|fishing_rod|bow)$/;
const OVERRIDDEN = /sword|wool|fire|widgets/;

function cubeModel(): object {
  const faces = Object.fromEntries(
    CUBE_FACES.map((face) => [face, { uv: [0, 0, 16, 16], texture: `#${face}`, cullface: face }]),
  );
  return {
    parent: "block/block",
    elements: [{ from: [0, 0, 0], to: [16, 16, 16], faces }],
  };
}

function generatedItem(texture: string, held: boolean): object {
  const model: Record<string, unknown> = { parent: "builtin/generated", textures: { layer0: texture } };
  if (held) {
    model.display = {
      thirdperson: { rotation: [0, 90, -35], translation: [0, 1.25, -3.5], scale: [0.85, 0.85, 0.85] },
      firstperson: { rotation: [0, -135, 25], translation: [0, 4, 2], scale: [1.7, 1.7, 1.7] },
    };
  }
  return model;
}

function modelFor(path: string): object | null {
  const match = /models\/(block|item)\/([^/]+)\.json$/.exec(path);
  if (!match) return null;
  const [, kind, name] = match;
  if (kind === "block") {
    if (name === "cube") return cubeModel();
    if (name === "cube_all") {
      const textures = Object.fromEntries(CUBE_FACES.map((face) => [face, "#all"]));
      return { parent: "block/cube", textures };
    }
    return { parent: "block/cube_all", textures: { all: `blocks/${name}` } };
  }
  if (FLAT_BLOCKS.has(name)) return generatedItem(`blocks/${name}`, false);
  return generatedItem(`items/${OLD_ITEM_TEXTURES[name] ?? name}`, HELD_TOOL.test(name));
}

export function previewPackFiles(pack: string | null, paths: string[], firstPackId: string): PackFiles {
  const files: PackFile[] = [];
  for (const path of paths) {
    if (path.endsWith(".json")) {
      const model = modelFor(path);
      if (model) files.push({ path, data: JSON.stringify(model), fromPack: false });
    } else if (path.endsWith(".png.mcmeta")) {
      if (/fire_layer/.test(path)) files.push({ path, data: '{"animation":{"frametime":2}}', fromPack: false });
    } else {
      const fromPack = pack === firstPackId && OVERRIDDEN.test(path);
      files.push({ path, data: drawPackTexture(path, fromPack ? 140 : 0), fromPack });
    }
  }
  return { game: true, files };
}
