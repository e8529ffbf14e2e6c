// Every language's table at once, for the checks that compare them; the page
// loads only the table it shows (./index.ts).
import { addedFor } from "./added-for";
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

import type { Language } from "../languages";

export const textTables: Readonly<Record<Language, TextTable>> = {
  zh_cn: { ...coreZhCn, ...extraZhCn, ...addedFor(addedTexts, "zh_cn") },
  zh_tw: { ...coreZhTw, ...extraZhTw, ...addedFor(addedTexts, "zh_tw") },
  en_us: { ...coreEnUs, ...extraEnUs, ...addedFor(addedTexts, "en_us") },
  ja_jp: { ...coreJaJp, ...extraJaJp, ...addedFor(addedTexts, "ja_jp") },
};
