import { LANGUAGE_CODES, type Language } from "../languages";
import type { TextTable } from "./table";

/** One language's texts out of the family written as four-text lists (zh_cn, zh_tw, en_us, ja_jp). */
export function addedFor(added: Readonly<Record<string, readonly string[]>>, language: Language): TextTable {
  const position = LANGUAGE_CODES.indexOf(language);
  return Object.fromEntries(Object.entries(added).map(([key, texts]) => [key, texts[position]!]));
}
