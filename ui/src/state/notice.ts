// The announcement notice: which announcement pops up, and its dismissal key.

import type { Announcement, AnnouncementSummary } from "../service/types";

export const NOTICE_DELAY_MS = 900;

/** "notice:<id>:<popupVersion>", with 0 for an announcement without a popup version. */
export function noticeKey(item: { id: string | number; popupVersion?: number }): string {
  return `notice:${item.id}:${item.popupVersion ?? 0}`;
}

/** The first announcement whose key was not dismissed, or null. */
export function chooseNotice(items: readonly AnnouncementSummary[], dismissed: readonly string[]): AnnouncementSummary | null {
  return items.find((item) => !dismissed.includes(noticeKey(item))) ?? null;
}

/** The list item overlaid by its full record; the list item's popup version stays. */
export function mergeNotice(item: AnnouncementSummary, full: Announcement | null): Announcement {
  const merged = { ...item, ...(full ?? {}) } as Announcement;
  if (item.popupVersion === undefined) delete merged.popupVersion;
  else merged.popupVersion = item.popupVersion;
  return merged;
}
