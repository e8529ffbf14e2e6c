// `ExtrasProvider` and `useExtras`: the web-service extras for every component.

import { createContext, useContext, useState, useSyncExternalStore, type ReactNode } from "react";
import type { Session } from "../service/types";
import { previewFlags as pagePreviewFlags, type PreviewFlags } from "../service/preview-flags";
import { useAppStore } from "./AppProvider";
import { createExtrasStore, type ExtrasValue } from "./extrasStore";
import { useStoreLifecycle } from "./lifecycle";
import { browserStorage } from "./storage";

const ExtrasContext = createContext<ExtrasValue | null>(null);

export interface ExtrasProviderProps {
  /** The boot record's last game session. */
  session: Session | null;
  flags?: PreviewFlags;
  /** Refreshes the wardrobe's capes after a link. */
  reloadCapes?: () => void;
  children?: ReactNode;
}

export function ExtrasProvider({ session, flags = pagePreviewFlags, reloadCapes, children }: ExtrasProviderProps) {
  const app = useAppStore();
  const [store] = useState(() =>
    createExtrasStore({
      service: app.getSnapshot().service,
      app,
      session,
      flags,
      storage: browserStorage(),
      events: window,
      hidden: () => typeof document !== "undefined" && document.hidden,
      visibility: typeof document !== "undefined" ? document : undefined,
      now: () => Date.now(),
      reloadCapes,
    }),
  );
  const value = useSyncExternalStore(store.subscribe, store.getSnapshot);
  useStoreLifecycle(store);
  return <ExtrasContext.Provider value={value}>{children}</ExtrasContext.Provider>;
}

export function useExtras(): ExtrasValue {
  const value = useContext(ExtrasContext);
  if (!value) throw new Error("useExtras needs ExtrasProvider");
  return value;
}
