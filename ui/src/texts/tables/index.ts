// Assembles each language's table from its three families: the two written
// per language and the one written as four-text lists (zh_cn, zh_tw, en_us,
// ja_jp). No key belongs to two families.
import { LANGUAGE_CODES, type Language } from "../languages";
import { addedTexts } from "./added";
import { coreEnUs } from "./core_en_us";
import { coreJaJp } from "./core_ja_jp";
import { coreZhCn } from "./core_zh_cn";
import { coreZhTw } from "./core_zh_tw";
import { extraEnUs } from "./extra_en_us";
import { extraJaJp } from "./extra_ja_jp";
import { extraZhCn } from "./extra_zh_cn";
import { extraZhTw } from "./extra_zh_tw";
import type { TextTable } from "./table";

export type { TextTable } from "./table";

function addedFor(language: Language): TextTable {
  const position = LANGUAGE_CODES.indexOf(language);
  return Object.fromEntries(Object.entries(addedTexts).map(([key, texts]) => [key, texts[position]]));
}

export const textTables: Readonly<Record<Language, TextTable>> = {
  zh_cn: { ...coreZhCn, ...extraZhCn, ...addedFor("zh_cn") },
  zh_tw: { ...coreZhTw, ...extraZhTw, ...addedFor("zh_tw") },
  en_us: { ...coreEnUs, ...extraEnUs, ...addedFor("en_us") },
  ja_jp: { ...coreJaJp, ...extraJaJp, ...addedFor("ja_jp") },
};
