// The cape stage's meta line: what the shown item is, in a few words.

import type { CapeItem, CapesView } from "../service/types";
import { countText, formatBytes, type TextFunction } from "../texts";
import { draftKey, uploadsLeft, type CapeDraft } from "./state/cape-view";

/** A date as numeric year, month and day in the page language; empty for none. */
export function numericDate(instant: string | number | null | undefined, language: string): string {
  if (instant === null || instant === undefined || instant === "") return "";
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return "";
  return new Intl.DateTimeFormat(language.replace("_", "-"), { year: "numeric", month: "numeric", day: "numeric" }).format(date);
}

/** The loop time of an animation in seconds, one decimal. */
function loopSeconds(delays: readonly number[]): string {
  return (delays.reduce((sum, delay) => sum + delay, 0) / 100).toFixed(1);
}

export interface MetaInput {
  t: TextFunction;
  language: string;
  view: CapesView;
  item: CapeItem;
  draft: CapeDraft | null;
  worn: boolean;
  deleteArmed: boolean;
  /** A built-in cape whose picture the game's own files lack. */
  missing?: boolean;
}

export function capeMeta({ t, language, view, item, draft, worn, deleteArmed, missing = false }: MetaInput): string[] {
  const frames = () => (item.animation ? t("cape.meta.frames", item.animation.frames, loopSeconds(item.animation.delays)) : null);
  const left = uploadsLeft(view, item);
  if (item.key === draftKey && draft) {
    if (draft.slot) return [frames(), left === null ? null : t("cape.meta.usesOne", left)].filter(present);
    return [`${draft.width}\u00d7${draft.height}`, formatBytes(draft.bytes), t("cape.meta.notAutoWorn")];
  }
  if (deleteArmed) return [t(worn ? "cape.deleteWornHint" : "cape.deleteHint")];
  if (item.blocked) return [t(item.group === "custom" ? "cape.meta.blockedOwn" : "cape.meta.blocked")];
  switch (item.group) {
    case "animated": {
      const parts = [item.hasImage && item.animation ? frames() : t("cape.meta.emptySlot")];
      if (item.canUpload) {
        if (left !== null) parts.push(countText(t, "cape.meta.uploadsLeft", left, left));
      } else {
        const until = numericDate(item.slot?.periodEndsAt, language);
        parts.push(until ? t("cape.meta.locked", until) : t("cape.meta.lockedNoDate"));
      }
      return parts.filter(present);
    }
    case "custom": {
      const date = numericDate(item.addedAt, language);
      const parts = [date ? t("cape.meta.uploadedOn", date) : t("cape.meta.history")];
      if (item.bytes !== null) parts.push(formatBytes(item.bytes));
      return parts;
    }
    case "granted": {
      const date = numericDate(item.addedAt, language);
      return date ? [t("cape.meta.grantedOn", date)] : [];
    }
    case "official":
      return worn ? [] : [t("cape.officialNote")];
    case "builtin":
      return missing ? [t("cape.meta.pictureMissing")] : [];
    default:
      if (item.key === "follow") return [t(item.hasImage ? "cape.meta.follow" : "cape.meta.followNone")];
      return [];
  }
}

const present = (part: string | null): part is string => part !== null && part !== "";
