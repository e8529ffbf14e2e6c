// Which navigation groups are folded, kept across restarts as a JSON array of
// group titles. A value that cannot be read counts as no folded group.

import { readItem, storageKeys, writeItem, type KeyValueStorage } from "../state/storage";

export function readFolded(storage: KeyValueStorage | null): string[] {
  const raw = readItem(storage, storageKeys.navFolded);
  if (raw === null) return [];
  try {
    const value: unknown = JSON.parse(raw);
    if (!Array.isArray(value) || !value.every((entry) => typeof entry === "string")) return [];
    return value;
  } catch {
    return [];
  }
}

/** Stores the group as folded or not; write failures are ignored. */
export function storeFolded(storage: KeyValueStorage | null, title: string, folded: boolean): void {
  const others = readFolded(storage).filter((entry) => entry !== title);
  writeItem(storage, storageKeys.navFolded, JSON.stringify(folded ? [...others, title] : others));
}
