// The page's browser storage. Every read or write failure is ignored and a
// failed read counts as empty, so a broken storage never stops the page.

/** The part of `Storage` the state uses; tests pass a plain map. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const storageKeys = {
  dismissed: "tesk.dismissed",
  lowSpecSuggested: "tesk.lowSpecSuggested",
  navFolded: "tesk.nav.folded",
} as const;

export const DISMISSED_LIMIT = 200;

export function readItem(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeItem(storage: KeyValueStorage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Storage that cannot be written counts as empty next time.
  }
}

/** The page's local storage, or null where the browser refuses access to it. */
export function browserStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The dismissed keys as stored; anything that is not a list of texts reads as empty. */
export function readDismissed(storage: KeyValueStorage | null): string[] {
  const raw = readItem(storage, storageKeys.dismissed);
  if (raw === null) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
  } catch {
    return [];
  }
}

/** Adds a key at the end, dropping an earlier copy, and keeps the last 200 keys. */
export function withDismissed(list: readonly string[], key: string): string[] {
  const next = list.filter((entry) => entry !== key);
  next.push(key);
  return next.slice(-DISMISSED_LIMIT);
}

export function writeDismissed(storage: KeyValueStorage | null, list: readonly string[]): void {
  writeItem(storage, storageKeys.dismissed, JSON.stringify(list.slice(-DISMISSED_LIMIT)));
}
