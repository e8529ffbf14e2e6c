// What the wardrobe reads off a cape view: the item shown, whether the player
// may manage the library, the full library, uploads left and the status line.

import type { CapeItem, CapesView } from "../../service/types";

export const draftKey = "draft";

/** The cape being prepared before it is sent. */
export interface CapeDraft {
  src: string;
  animation: CapeItem["animation"];
  pngBase64: string;
  width: number;
  height: number;
  bytes: number;
  id: string;
  /** The animated slot it goes to; null for a still cape. */
  slot: string | null;
  name: string;
}

/** The draft as an item of the view, so cards and the stage treat it like any other. */
export function draftItem(draft: CapeDraft, view: CapesView | null): CapeItem {
  const slotItem = draft.slot ? (view?.items.find((item) => item.key === draft.slot) ?? null) : null;
  return {
    key: draftKey,
    group: draft.slot ? "animated" : "custom",
    name: slotItem?.name ?? draft.name,
    version: draft.id,
    hasImage: true,
    animation: draft.animation,
    wearable: false,
    revision: null,
    canUpload: true,
    blocked: false,
    bytes: draft.bytes,
    addedAt: null,
    slot: slotItem?.slot ?? null,
  };
}

export function itemOf(view: CapesView | null, key: string | null): CapeItem | null {
  if (!view || key === null) return null;
  return view.items.find((item) => item.key === key) ?? null;
}

/** The draft when it is picked, else the picked item, else the worn one. */
export function shownCape(view: CapesView | null, pick: string | null, draft: CapeDraft | null): CapeItem | null {
  if (pick === draftKey && draft) return draftItem(draft, view);
  return itemOf(view, pick) ?? itemOf(view, view?.worn ?? null);
}

export function managing(view: CapesView | null): boolean {
  return view?.mode === "library" && view.management?.canManage === true;
}

export function capesLoadingNow(view: CapesView | null, loading: boolean): boolean {
  return loading || !view || view.mode === "unread";
}

/** A still draft that cannot go up because the library has no room. */
export function libraryFull(view: CapesView | null, draft: CapeDraft | null, shown: CapeItem | null): boolean {
  return Boolean(draft && !draft.slot && shown?.key === draftKey && view?.mode === "library" && view.management?.canUpload === false);
}

/** Every built-in cape (there are some) lacks its picture: the game's own files are not there. */
export function gameFilesMissing(view: CapesView | null, missing: readonly string[]): boolean {
  const builtins = (view?.items ?? []).filter((item) => item.group === "builtin");
  return builtins.length > 0 && builtins.every((item) => missing.includes(item.key));
}

export function uploadsLeft(view: CapesView | null, item: CapeItem | null): number | null {
  const limit = view?.management?.uploadsLimit;
  if (!item?.slot || !limit) return null;
  return Math.max(0, limit - item.slot.uploadsUsed);
}

/** An animated slot that takes a GIF: the given one, else the picked one, else the first in view order. */
export function slotForGif(view: CapesView | null, given: string | null | undefined, pick: string | null): string | null {
  const open = (item: CapeItem | null) => item?.group === "animated" && item.canUpload;
  if (given) return given;
  if (open(itemOf(view, pick))) return pick;
  return view?.items.find((item) => open(item))?.key ?? null;
}

export function capeStatusKey(view: CapesView | null, loading: boolean): string {
  if (capesLoadingNow(view, loading)) return "cape.status.loading";
  switch (view?.mode) {
    case "library":
      return "cape.status.library";
    case "unbound":
      return "cape.status.unbound";
    case "local":
      return "cape.status.local";
    default:
      return "cape.status.unavailable";
  }
}
