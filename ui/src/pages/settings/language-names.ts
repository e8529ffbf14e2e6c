// The four languages in the order the language page lists them, each with
// its name written in itself.

import type { Language } from "../../texts";

export const languageChoices: ReadonlyArray<{ code: Language; name: string }> = [
  { code: "zh_cn", name: "简体中文" },
  { code: "zh_tw", name: "繁體中文" },
  { code: "en_us", name: "English" },
  { code: "ja_jp", name: "日本語" },
];
