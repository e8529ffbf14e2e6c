// Collects the message keys that the back end can answer with, from its C++
// sources: the code given to every CommandError constructor (error_key,
// error_text, error_io, ...), the "repair.failure." family, and every other
// dotted text literal in a namespace of those codes or of the given
// namespaces (codes kept in named constants). Run directly, it prints them.
import { readdirSync, readFileSync } from "node:fs";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const SOURCE_FILE = /\.(cpp|h)$/;
const CONSTRUCTOR_CODE = /\berror_(?:key|text|string|number|io|http|json|open|task)\(\s*"([^"]*)"/g;
const DOTTED_LITERAL = /"([a-z]+(?:\.[A-Za-z]+)+)"/g;

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return SOURCE_FILE.test(entry.name) ? [path] : [];
  });
}

export function collectMessageKeys(sourceRoot, extraNamespaces = []) {
  const texts = sourceFiles(sourceRoot).map((path) => readFileSync(path, "utf8"));
  const keys = new Set();
  for (const text of texts) {
    for (const match of text.matchAll(CONSTRUCTOR_CODE)) {
      // "repair.failure." + kind word: the page maps unknown words itself.
      if (!match[1].endsWith(".")) keys.add(match[1]);
    }
  }
  const namespaces = new Set(extraNamespaces);
  for (const key of keys) if (key.includes(".")) namespaces.add(key.split(".")[0]);
  for (const text of texts) {
    for (const match of text.matchAll(DOTTED_LITERAL)) {
      if (namespaces.has(match[1].split(".")[0])) keys.add(match[1]);
    }
  }
  return [...keys].sort();
}

export const defaultSourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../src");

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  for (const key of collectMessageKeys(defaultSourceRoot)) console.log(key);
}
