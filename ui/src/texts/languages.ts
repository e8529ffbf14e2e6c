// The page's four languages; the code is what the `language` setting stores.
export const LANGUAGE_CODES = ["zh_cn", "zh_tw", "en_us", "ja_jp"] as const;
export type Language = (typeof LANGUAGE_CODES)[number];

const TRADITIONAL_MARKERS = ["hant", "tw", "hk", "mo"];

// The language used while the setting is empty, from the browser's language
// tag (for example "zh-TW" or "en-GB"). An empty tag keeps the launcher's
// home language, Simplified Chinese.
export function defaultLanguage(tag: string | null | undefined): Language {
  const lower = (tag ?? "").toLowerCase();
  if (lower.startsWith("ja")) return "ja_jp";
  if (lower.startsWith("zh")) {
    return TRADITIONAL_MARKERS.some((marker) => lower.includes(marker)) ? "zh_tw" : "zh_cn";
  }
  return lower === "" ? "zh_cn" : "en_us";
}

export function isLanguage(value: unknown): value is Language {
  return typeof value === "string" && (LANGUAGE_CODES as readonly string[]).includes(value);
}

/** The language the page shows: the setting, or the browser's while the setting is empty. */
export function shownLanguage(setting: string, browserTag: string | null | undefined): Language {
  return isLanguage(setting) ? setting : defaultLanguage(browserTag);
}
