// The resource-pack preview: the look loader, the heads-up display and the 3D scene.

export { createPackPreview, type PackPreview, type PreviewProbe, type PreviewView } from "./preview-types";
export { loadPackLook, spriteFrameAt } from "./look-loader";
export type { PackLook, ResolvedModel } from "./look-types";
export { PackGlyph } from "./PackGlyph";
export { lookNeeds, SHEET_ENTRIES, TIERS, swordOf, type SheetEntry, type Tier } from "./scene-data";
