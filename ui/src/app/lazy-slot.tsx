// A place of the frame whose component comes in its own chunk: it draws
// nothing until the chunk is in, then the component, and a chunk loaded
// before the first render is drawn in that render, with no empty frame.

import { createContext, useContext, useEffect, useSyncExternalStore, type ComponentType } from "react";

/**
 * When a slot drawn without its chunk may ask for it; none means at once.
 * The page start holds the asking until its first frame is on screen: a
 * chunk fetched and run meanwhile would only delay that frame.
 */
export const SlotLoadsContext = createContext<Promise<unknown> | null>(null);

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
    const loadsFrom = useContext(SlotLoadsContext);
    useEffect(() => {
      if (Component) return;
      if (loadsFrom) void loadsFrom.then(load, load);
      else void load();
    }, [Component, loadsFrom]);
    return Component ? <Component /> : null;
  }
  return { Slot, load };
}
