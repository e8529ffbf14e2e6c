// A place of the frame whose component comes in its own chunk: it draws
// nothing until the chunk is in, then the component, and a chunk loaded
// before the first render is drawn in that render, with no empty frame.

import { useEffect, useSyncExternalStore, type ComponentType } from "react";

export interface LazySlot {
  Slot: ComponentType;
  /** Loads the chunk once; a chunk that failed to load is tried again on the next call. */
  load(): Promise<void>;
}

export function lazySlot(importer: () => Promise<ComponentType>): LazySlot {
  let loaded: ComponentType | null = null;
  let loading: Promise<void> | null = null;
  const listeners = new Set<() => void>();
  const load = () =>
    (loading ??= importer().then(
      (component) => {
        loaded = component;
        for (const listener of listeners) listener();
      },
      () => {
        loading = null;
      },
    ));
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };
  function Slot() {
    const Component = useSyncExternalStore(subscribe, () => loaded);
    useEffect(() => {
      if (!Component) void load();
    }, [Component]);
    return Component ? <Component /> : null;
  }
  return { Slot, load };
}
