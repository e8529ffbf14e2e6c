import type { Language } from "./languages";
import { loadTable, type TextTable } from "./tables";

// The tables loaded so far. The page loads a language's table before it
// draws with it: at the start the one it shows, on a switch the new one.
const loaded = new Map<Language, TextTable>();
const loading = new Map<Language, Promise<void>>();

/** Loads a language's table once; a load that failed is tried again on the next call. */
export function loadTexts(language: Language): Promise<void> {
  let pending = loading.get(language);
  if (!pending) {
    pending = loadTable(language).then(
      (table) => void loaded.set(language, table),
      (failure: unknown) => {
        loading.delete(language);
        throw failure;
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

/**
 * Runs `then` once the language's table is in: at once when it is, else after
 * it loads (or fails to, when the texts of a table already in stand in).
 */
export function whenTextsIn(language: Language, then: () => void): void {
  if (loaded.has(language)) then();
  else loadTexts(language).then(then, then);
}

/** The language's table, or while it is not in, one that is: every table holds the same keys. */
function tableFor(language: Language): TextTable {
  return loaded.get(language) ?? loaded.values().next().value ?? {};
}

// The text function of one language: the key's text with every "{n}"
// replaced by argument n. A key without a text reads as the key itself, and a
// placeholder whose argument is missing or null stays as it is.
export type TextFunction = (key: string, ...args: unknown[]) => string;

const PLACEHOLDER = /\{(\d+)\}/g;

export function fillPlaceholders(text: string, args: readonly unknown[]): string {
  return text.replace(PLACEHOLDER, (whole, index: string) => {
    const value = args[Number(index)];
    return value === undefined || value === null ? whole : String(value);
  });
}

export function makeText(language: Language): TextFunction {
  const table = tableFor(language);
  return (key, ...args) => fillPlaceholders(Object.hasOwn(table, key) ? table[key] : key, args);
}

// Every table holds the same keys, so any loaded one answers.
export function hasText(key: string): boolean {
  return Object.hasOwn(tableFor("zh_cn"), key);
}

/** A count's text: the key's "One" form when the count is exactly 1 and the tables have one. */
export function countText(t: TextFunction, key: string, count: number, ...args: unknown[]): string {
  const one = `${key}One`;
  return t(count === 1 && hasText(one) ? one : key, ...args);
}
