// The sample capes views the preview service answers, by the preview flag `capes`.

import type { CapeAnimation, CapeItem, CapeManagement, CapeSlotInfo, CapesView } from "./types";

const BUILTIN_CAPES: [string, string][] = [
  ["minecon/2011", "Minecon 2011"],
  ["minecon/2012", "Minecon 2012"],
  ["minecon/2013", "Minecon 2013"],
  ["minecon/2015", "Minecon 2015"],
  ["minecon/2016", "Minecon 2016"],
  ["qivnu/miku", "Miku"],
  ["flag/japan", "Japan"],
  ["flag/canada", "Canada"],
];

export const builtinCapeKey = (id: string) => `builtin:tesk/cosmetics/cape/${id}.png`;

function item(key: string, group: CapeItem["group"], name: string, extra: Partial<CapeItem> = {}): CapeItem {
  return {
    key,
    group,
    name,
    version: "1",
    hasImage: true,
    animation: null,
    wearable: true,
    revision: 1,
    canUpload: false,
    blocked: false,
    bytes: null,
    addedAt: null,
    slot: null,
    ...extra,
  };
}

const animation = (frames: number): CapeAnimation => ({
  frames,
  frameWidth: 64,
  frameHeight: 32,
  delays: Array.from({ length: frames }, () => 12),
});

const slot = (active: boolean, uploadsUsed: number): CapeSlotInfo => ({
  active,
  expiresAt: "2026-03-01T00:00:00Z",
  retainedUntil: "2026-06-01T00:00:00Z",
  periodEndsAt: "2026-02-01T00:00:00Z",
  uploadsUsed,
});

const basicItems = (): CapeItem[] => [
  item("follow", "basic", "", { version: "", hasImage: false, revision: null }),
  item("none", "basic", "", { version: "", hasImage: false, revision: null }),
];

const builtinItems = (): CapeItem[] => BUILTIN_CAPES.map(([id, name]) => item(builtinCapeKey(id), "builtin", name));

const officialItems = (): CapeItem[] => [
  item("official:1", "official", "Founder's Cape", { revision: null }),
  item("official:2", "official", "Vanilla Cape", { revision: null }),
];

const customItems = (): CapeItem[] => [
  item("custom:1", "custom", "Night sky", { bytes: 1840 }),
  item("custom:2", "custom", "Autumn", { bytes: 2210, addedAt: "2025-11-14T09:30:00Z" }),
];

function animatedSlot(id: number, frames: number, active: boolean, uploadsUsed: number, canUpload: boolean): CapeItem {
  return item(`animated:${id}`, "animated", String(id), {
    hasImage: frames > 0,
    wearable: frames > 0,
    version: frames > 0 ? "1" : "",
    animation: frames > 0 ? animation(frames) : null,
    canUpload,
    slot: slot(active, uploadsUsed),
  });
}

const management = (): CapeManagement => ({
  canUpload: true,
  canManage: true,
  canAdd: true,
  overLimit: false,
  used: 2,
  limit: 5,
  animatedEnabled: true,
  maxSlots: 3,
  uploadsLimit: 2,
});

/** The sample view of a variant: "full", "empty", "unbound", or the default one for anything else. */
export function previewCapesView(variant: string | null): CapesView {
  switch (variant) {
    case "full":
      return {
        mode: "library",
        worn: "custom:1",
        items: [
          ...basicItems(),
          ...customItems(),
          item("custom:3", "custom", "Ocean", { bytes: 1990 }),
          item("custom:4", "custom", "Ember", { bytes: 2050 }),
          item("custom:5", "custom", "Meadow", { bytes: 1760 }),
          animatedSlot(1, 8, true, 2, false),
          ...officialItems(),
          ...builtinItems(),
        ],
        management: { ...management(), canUpload: false, canAdd: false, used: 5 },
        uploaded: null,
      };
    case "empty":
      return {
        mode: "library",
        worn: "follow",
        items: [...basicItems(), ...builtinItems()],
        management: { ...management(), used: 0, animatedEnabled: false },
        uploaded: null,
      };
    case "unbound":
      return {
        mode: "unbound",
        worn: "follow",
        items: [...basicItems(), ...officialItems(), ...builtinItems()],
        management: null,
        uploaded: null,
      };
    default:
      return {
        mode: "library",
        worn: builtinCapeKey("minecon/2016"),
        items: [
          ...basicItems(),
          ...customItems(),
          animatedSlot(1, 8, true, 1, true),
          animatedSlot(2, 0, true, 0, true),
          animatedSlot(3, 6, false, 2, false),
          item("granted:1", "granted", "Tournament 2025", { addedAt: "2025-08-02T12:00:00Z" }),
          ...officialItems(),
          ...builtinItems(),
        ],
        management: management(),
        uploaded: null,
      };
  }
}

/** The frame count of a key's item in the default sample view (1 when it has no animation). */
export function sampleCapeFrames(key: string): number {
  const found = previewCapesView(null).items.find((entry) => entry.key === key);
  return found?.animation?.frames ?? 1;
}
