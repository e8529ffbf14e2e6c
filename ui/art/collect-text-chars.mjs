// Prints every character the page can show: printable ASCII, every character
// of the four text tables, every character written in the page's own sources
// (labels and marks that are not in the tables), and every character the
// page's date and time formatters add in each language (年, 月, 日, 上午...).
// The font subsets are cut to this set, so a text added to a table needs a
// new run of build-fonts.sh.
import { build } from "esbuild";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");

async function tableTexts() {
  const bundle = await build({
    entryPoints: [join(ui, "src/texts/tables/index.ts")],
    bundle: true,
    write: false,
    format: "esm",
    platform: "neutral",
    logLevel: "silent",
  });
  const source = bundle.outputFiles[0].text;
  const module = await import(`data:text/javascript;base64,${Buffer.from(source).toString("base64")}`);
  return Object.values(module.textTables).flatMap((table) => Object.values(table));
}

// The page's own formatters, over every month, day and hour of a year.
async function formattedTexts() {
  const bundle = await build({
    stdin: {
      contents: [
        'export { LANGUAGE_CODES } from "./src/texts/languages";',
        'export { formatDate, formatMediumDate } from "./src/texts/formats";',
        'export { numericDate } from "./src/wardrobe/cape-meta";',
        'export { timeOfDay } from "./src/sheets/repair/repair-view";',
      ].join("\n"),
      resolveDir: ui,
      loader: "ts",
    },
    bundle: true,
    write: false,
    format: "esm",
    platform: "neutral",
    logLevel: "silent",
  });
  const source = bundle.outputFiles[0].text;
  const page = await import(`data:text/javascript;base64,${Buffer.from(source).toString("base64")}`);
  const texts = [];
  for (const language of page.LANGUAGE_CODES) {
    for (let day = 0; day < 366; day += 1) {
      const instant = Date.UTC(2025, 0, 1 + day, day % 24, day % 60, day % 60);
      texts.push(page.formatDate(instant, language), page.formatMediumDate(instant, language));
      texts.push(page.numericDate(instant, language), page.timeOfDay(instant, language));
    }
  }
  return texts;
}

function sourceTexts(folder) {
  const texts = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      if (name !== "assets") texts.push(...sourceTexts(path));
    } else if (/\.(ts|tsx|css)$/.test(name) && !/\.test\.tsx?$/.test(name)) {
      texts.push(readFileSync(path, "utf8"));
    }
  }
  return texts;
}

const characters = new Set();
for (let code = 0x20; code < 0x7f; code += 1) characters.add(String.fromCharCode(code));
for (const text of [...(await tableTexts()), ...(await formattedTexts()), ...sourceTexts(join(ui, "src"))]) {
  for (const character of text) {
    const code = character.codePointAt(0);
    if (code >= 0xa0 && !(code >= 0xd800 && code <= 0xdfff) && code !== 0xfeff) characters.add(character);
  }
}
process.stdout.write([...characters].sort((a, b) => a.codePointAt(0) - b.codePointAt(0)).join(""));
