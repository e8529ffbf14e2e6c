import type { Language } from "./languages";
import { textTables } from "./tables";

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
  const table = textTables[language];
  return (key, ...args) => fillPlaceholders(Object.hasOwn(table, key) ? table[key] : key, args);
}

// Every table holds the same keys, so the Simplified Chinese one answers.
export function hasText(key: string): boolean {
  return Object.hasOwn(textTables.zh_cn, key);
}

/** A count's text: the key's "One" form when the count is exactly 1 and the tables have one. */
export function countText(t: TextFunction, key: string, count: number, ...args: unknown[]): string {
  const one = `${key}One`;
  return t(count === 1 && hasText(one) ? one : key, ...args);
}
