// Each language's table, assembled from its three families: the two written
// per language and the one written as four-text lists. No key belongs to two
// families. Each language comes in chunks of its own, so the page's first
// script carries none and the page loads only the one it shows.
import type { Language } from "../languages";
import { addedFor } from "./added-for";
import type { TextTable } from "./table";

export type { TextTable } from "./table";

type Families = Promise<[TextTable, TextTable]>;

const families: Record<Language, () => Families> = {
  zh_cn: () => Promise.all([import("./core_zh_cn").then((m) => m.coreZhCn), import("./extra_zh_cn").then((m) => m.extraZhCn)]),
  zh_tw: () => Promise.all([import("./core_zh_tw").then((m) => m.coreZhTw), import("./extra_zh_tw").then((m) => m.extraZhTw)]),
  en_us: () => Promise.all([import("./core_en_us").then((m) => m.coreEnUs), import("./extra_en_us").then((m) => m.extraEnUs)]),
  ja_jp: () => Promise.all([import("./core_ja_jp").then((m) => m.coreJaJp), import("./extra_ja_jp").then((m) => m.extraJaJp)]),
};

/** Loads one language's whole table. */
export async function loadTable(language: Language): Promise<TextTable> {
  const [[core, extra], added] = await Promise.all([families[language](), import("./added")]);
  return { ...core, ...extra, ...addedFor(added.addedTexts, language) };
}
