// The configs page's rules that need no component: the tabs on offer, the tag
// words of the options, an item's lines, and a page after a favourite changed.

import type { ConfigEntry, ConfigPage, InstallKind } from "../../service/types";
import { formatDate, hasText, type Language, type TextFunction } from "../../texts";

export type ConfigTab = "local" | InstallKind;

/** Milliseconds after the last keystroke before the search text is sent. */
export const SEARCH_DEBOUNCE_MS = 320;
export const SEARCH_MAX_LENGTH = 128;
const TAG_CHIPS = 12;

/** The tabs in order; backups only with their capability, or while the account is not linked. */
export function configTabs(linked: boolean, canBackups: boolean): ConfigTab[] {
  return linked && !canBackups ? ["local", "favorite", "library"] : ["local", "favorite", "backup", "library"];
}

/** The first 12 non-empty words of the options' tags; a tag record gives its key, id, name or label. */
export function tagWords(tags: unknown): string[] {
  if (!Array.isArray(tags)) return [];
  const words: string[] = [];
  for (const tag of tags) {
    const word = tagWord(tag);
    if (word !== "") words.push(word);
    if (words.length === TAG_CHIPS) break;
  }
  return words;
}

function tagWord(tag: unknown): string {
  if (typeof tag === "string") return tag;
  if (tag === null || typeof tag !== "object") return "";
  const record = tag as Record<string, unknown>;
  for (const field of ["key", "id", "name", "label"]) {
    const value = record[field];
    if (value !== undefined && value !== null) return typeof value === "string" ? value : String(value);
  }
  return "";
}

/** "tag.<word>" when the text tables have it, else the word. */
export function tagLabel(t: TextFunction, word: string): string {
  return hasText(`tag.${word}`) ? t(`tag.${word}`) : word;
}

/** The author, "v<version>" and the date, joined by " · ". */
export function metaLine(item: ConfigEntry, language: Language): string {
  const parts: string[] = [];
  if (item.authorName) parts.push(item.authorName);
  if (item.clientVersion) parts.push(`v${item.clientVersion}`);
  const date = formatDate(item.updatedAt || item.createdAt, language);
  if (date) parts.push(date);
  return parts.join(" · ");
}

/** The page after `config_favorite` answered: removal on the favourites tab drops the item. */
export function afterFavorite(page: ConfigPage, tab: ConfigTab, id: string, on: boolean): ConfigPage {
  if (tab === "favorite" && !on) {
    const quota = page.favoriteQuota;
    return {
      ...page,
      items: page.items.filter((item) => item.id !== id),
      ...(quota ? { favoriteQuota: { ...quota, used: Math.max(0, (quota.used ?? 1) - 1) } } : {}),
    };
  }
  return {
    ...page,
    items: page.items.map((item) =>
      item.id === id ? { ...item, favorited: on, favorites: Math.max(0, (item.favorites ?? 0) + (on ? 1 : -1)) } : item,
    ),
  };
}

/** The list's message for an empty page. */
export function emptyText(tab: ConfigTab, query: string): string {
  if (query !== "") return "configs.noMatch";
  if (tab === "favorite") return "configs.noFavorites";
  if (tab === "backup") return "configs.noBackups";
  return "configs.noMatch";
}
