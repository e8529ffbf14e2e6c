// Starts a store when its provider is first shown and disposes it when the
// provider goes away. The dispose waits one turn so that React's development
// remount (unmount and mount again at once) keeps the same running store.

import { useEffect, useRef } from "react";

interface Startable {
  start(): void;
  dispose(): void;
}

export function useStoreLifecycle(store: Startable): void {
  const pendingDispose = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (pendingDispose.current !== null) {
      clearTimeout(pendingDispose.current);
      pendingDispose.current = null;
    }
    store.start();
    return () => {
      pendingDispose.current = setTimeout(() => store.dispose(), 0);
    };
  }, [store]);
}
