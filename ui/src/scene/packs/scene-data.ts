// The fixed content of the pack preview: tiers and their hotbars, the island's
// blocks, the floating items, and what a look must load.

import type { LookNeeds, Triple } from "./look-types";

export type Tier = "wood" | "stone" | "iron" | "diamond";
export const TIERS: readonly Tier[] = ["wood", "stone", "iron", "diamond"];
export type ItemUse = "block" | "bow" | "eat";

const TIER_MATERIAL: Record<Tier, string> = { wood: "leather", stone: "chainmail", iron: "iron", diamond: "diamond" };
const TIER_ARMOR: Record<Tier, number> = { wood: 7, stone: 9, iron: 11, diamond: 13 };
const TIER_PREFIX: Record<Tier, string> = { wood: "wooden", stone: "stone", iron: "iron", diamond: "diamond" };

export const armorMaterial = (tier: Tier) => TIER_MATERIAL[tier];
export const armorValue = (tier: Tier) => TIER_ARMOR[tier];
export const swordOf = (tier: Tier) => `item/${TIER_PREFIX[tier]}_sword`;
export const pickaxeOf = (tier: Tier) => `item/${TIER_PREFIX[tier]}_pickaxe`;

export interface HotbarEntry {
  model: string;
  count: number;
  use?: ItemUse;
}

export function hotbarOf(tier: Tier): HotbarEntry[] {
  return [
    { model: swordOf(tier), count: 1, use: "block" },
    { model: "item/red_wool", count: 64 },
    { model: "item/end_stone", count: 24 },
    { model: pickaxeOf(tier), count: 1 },
    { model: "item/bow", count: 1, use: "bow" },
    { model: "item/fire_charge", count: 2 },
    { model: "item/ender_pearl", count: 1 },
    { model: "item/golden_apple", count: 3, use: "eat" },
    { model: "item/tnt", count: 1 },
  ];
}

export const BOW_PULLING = ["item/bow_pulling_0", "item/bow_pulling_1", "item/bow_pulling_2"] as const;

export type BlockKind =
  | "grass" | "dirt" | "stone" | "wool" | "clay" | "endStone" | "planks" | "obsidian" | "glass"
  | "ladder" | "tnt" | "bedHead" | "bedFoot" | "iron" | "gold" | "diamond" | "emerald" | "fire";

export const BLOCK_MODELS: Record<BlockKind, string> = {
  grass: "block/grass_normal",
  dirt: "block/dirt",
  stone: "block/stone",
  wool: "block/red_wool",
  clay: "block/hardened_clay_red",
  endStone: "block/end_stone",
  planks: "block/oak_planks",
  obsidian: "block/obsidian",
  glass: "block/glass_red",
  ladder: "block/ladder",
  tnt: "block/tnt",
  bedHead: "block/bed_head",
  bedFoot: "block/bed_foot",
  iron: "block/iron_block",
  gold: "block/gold_block",
  diamond: "block/diamond_block",
  emerald: "block/emerald_block",
  fire: "block/fire_floor_main",
};

const CUTOUT = new Set<BlockKind>(["grass", "ladder", "bedHead", "bedFoot", "fire"]);
export const OPAQUE = new Set<BlockKind>([
  "grass", "dirt", "stone", "wool", "clay", "endStone", "planks", "obsidian", "tnt", "iron", "gold", "diamond", "emerald",
]);
export function renderLayerOf(kind: BlockKind): "solid" | "cutout" | "translucent" {
  if (kind === "glass") return "translucent";
  return CUTOUT.has(kind) ? "cutout" : "solid";
}
export const GRASS_TINT: Triple = [145 / 255, 189 / 255, 89 / 255];

export interface PlacedBlock {
  kind: BlockKind;
  at: Triple;
  turn: number;
}

export function islandHash(a: number, b: number): number {
  const h = Math.sin(12.9898 * a + 78.233 * b) * 43758.5453;
  return h - Math.floor(h);
}

/** The island's blocks by position ("x,y,z"); a later block replaces an earlier one. */
export function buildIsland(): Map<string, PlacedBlock> {
  const blocks = new Map<string, PlacedBlock>();
  const put = (kind: BlockKind, x: number, y: number, z: number, turn = 0) =>
    blocks.set(`${x},${y},${z}`, { kind, at: [x, y, z], turn });
  for (let x = -8; x <= 8; x += 1) {
    for (let z = -8; z <= 6; z += 1) {
      const e = (x / 7.6) ** 2 + ((z + 1) / 6.6) ** 2;
      if (e > 1) continue;
      put("grass", x, -1, z);
      const depth = Math.floor((1 - e) * 4.5 + islandHash(x, z) * 1.4);
      for (let m = 1; m <= depth; m += 1) {
        const dirt = m === 1 || (m === 2 && islandHash(z, x) > 0.55);
        put(dirt ? "dirt" : "stone", x, -1 - m, z);
      }
    }
  }
  put("iron", -3, -1, 2);
  put("iron", -2, -1, 3);
  put("gold", -2, -1, 2);
  put("gold", -3, -1, 3);
  put("bedFoot", -1, 0, -3, 270);
  put("bedHead", 0, 0, -3, 270);
  for (let x = -4; x <= 3; x += 1) {
    for (let y = 0; y <= 3; y += 1) {
      for (let z = -6; z <= -3; z += 1) {
        const a = x < -1 ? -1 - x : x > 0 ? x : 0;
        const b = -3 - z;
        const g = Math.max(a, b, y);
        if (g === 0) continue;
        if (g === 1) put("wool", x, y, z);
        else if (g === 2) put("planks", x, y, z);
        else put([a, b, y].filter((n) => n === 3).length >= 2 ? "obsidian" : "endStone", x, y, z);
      }
    }
  }
  for (let y = 0; y <= 2; y += 1) {
    put("clay", -6, y, 1);
    put("ladder", -6, y, 2, 180);
  }
  put("glass", -6, 3, 1);
  put("diamond", 4, 0, -5);
  put("emerald", 5, 0, -4);
  put("tnt", 6, 0, 3);
  for (let x = 7; x <= 12; x += 1) put("wool", x, -1, 2);
  put("fire", 11, 0, 2);
  return blocks;
}

export interface FloatingItem {
  model: string;
  at: Triple;
  phase: number;
}
export const FLOATING_ITEMS: readonly FloatingItem[] = [
  { model: "item/iron_ingot", at: [-2.6, 0, 2.4], phase: 0.4 },
  { model: "item/iron_ingot", at: [-2.25, 0, 3.35], phase: 2.1 },
  { model: "item/gold_ingot", at: [-3.2, 0, 3.1], phase: 4 },
  { model: "item/diamond", at: [4.5, 1, -4.5], phase: 1.3 },
  { model: "item/emerald", at: [5.5, 1, -3.5], phase: 3.2 },
];

export const PLAYER_AT: Triple = [4, 0, 0.5];
export const PLAYER_TURN = 0.35;
export const EYE_HEIGHT = 1.62;

const ARMOR_PICTURES = [
  "leather_layer_1", "leather_layer_1_overlay", "leather_layer_2", "leather_layer_2_overlay",
  "chainmail_layer_1", "chainmail_layer_2", "iron_layer_1", "iron_layer_2", "diamond_layer_1", "diamond_layer_2",
].map((name) => `models/armor/${name}`);

/** What every look loads. */
export function lookNeeds(): LookNeeds {
  const models = new Set<string>([
    ...Object.values(BLOCK_MODELS),
    ...FLOATING_ITEMS.map((item) => item.model),
    ...BOW_PULLING,
    ...TIERS.flatMap((tier) => hotbarOf(tier).map((entry) => entry.model)),
  ]);
  return {
    models: [...models],
    pictures: ["gui/widgets", "gui/icons", "font/ascii", "blocks/fire_layer_0", "blocks/fire_layer_1", ...ARMOR_PICTURES],
  };
}

export type SheetEntry = { model: string } | { picture: string };
/** The page's item sheet, in its order. */
export const SHEET_ENTRIES: readonly SheetEntry[] = [
  ...TIERS.map((tier) => ({ model: swordOf(tier) })),
  ...TIERS.map((tier) => ({ model: pickaxeOf(tier) })),
  { model: "item/bow" },
  ...BOW_PULLING.map((model) => ({ model })),
  { model: "item/fire_charge" },
  { model: "item/ender_pearl" },
  { model: "item/golden_apple" },
  { model: "item/iron_ingot" },
  { model: "item/gold_ingot" },
  { model: "item/diamond" },
  { model: "item/emerald" },
  ...(["wool", "clay", "endStone", "planks", "obsidian", "glass", "tnt", "iron", "gold", "diamond", "emerald"] as BlockKind[]).map(
    (kind) => ({ model: BLOCK_MODELS[kind] }),
  ),
  { picture: "blocks/ladder" },
  { picture: "blocks/bed_head_top" },
  { picture: "blocks/fire_layer_0" },
];
