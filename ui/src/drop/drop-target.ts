// Where a file dragged over the window would land: nowhere, the window-wide
// drop zone, or the open wardrobe's stage. One page-wide value, because the
// drop zone sets it and the wardrobe's stage holder reads it.

import { useSyncExternalStore } from "react";
import { createListeners } from "../state/store";

export type DropTarget = "none" | "window" | "studio";

let current: DropTarget = "none";
const listeners = createListeners();

export const dropTarget = {
  get(): DropTarget {
    return current;
  },
  set(next: DropTarget): void {
    if (next === current) return;
    current = next;
    listeners.notify();
  },
  subscribe(listener: () => void): () => void {
    return listeners.add(listener);
  },
};

export function useDropTarget(): DropTarget {
  return useSyncExternalStore(dropTarget.subscribe, dropTarget.get, dropTarget.get);
}
