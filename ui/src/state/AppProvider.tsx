// `AppProvider` and `useApp`: the application state for every component.

import { createContext, useContext, useLayoutEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import type { BootInfo, PageAssets, Service } from "../service/types";
import { previewFlags as pagePreviewFlags, type PreviewFlags } from "../service/preview-flags";
import type { LogLine } from "../service/types";
import { createAppStore, type AppStore, type AppView } from "./appStore";
import { useStoreLifecycle } from "./lifecycle";
import { quietLook, type LookHooks } from "./lookHooks";
import { fadeOutPageView, returnToPageView } from "./pageFade";
import { LayoutFirst } from "./layout-first";
import { applyRootAttributes } from "./rootAttributes";
import { browserStorage } from "./storage";

const AppContext = createContext<AppView | null>(null);
const AppStoreContext = createContext<AppStore | null>(null);

export interface AppProviderProps {
  service: Service;
  boot: BootInfo;
  assets: Pick<PageAssets, "defaultSkin" | "defaultHead"> & Partial<PageAssets>;
  flags?: PreviewFlags;
  look?: LookHooks;
  children?: ReactNode;
}

function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Escape leaves an input method alone; otherwise it takes the focus away and then closes what is open. */
function useEscape(store: AppStore): void {
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.isComposing) return;
      const focused = document.activeElement;
      if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
      store.escape();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [store]);
}

export function AppProvider({ service, boot, assets, flags = pagePreviewFlags, look = quietLook, children }: AppProviderProps) {
  const [store] = useState(() =>
    createAppStore({
      service,
      boot,
      assets,
      flags,
      look,
      storage: browserStorage(),
      browserLanguage: typeof navigator === "undefined" ? "" : navigator.language,
      reducedMotion: prefersReducedMotion(),
      events: window,
      fadeOutPage: (page) => fadeOutPageView(page),
      returnToPage: (page) => returnToPageView(page),
    }),
  );
  const value = useSyncExternalStore(store.subscribe, store.getView);
  useStoreLifecycle(store);
  useEscape(store);
  return (
    <AppStoreContext.Provider value={store}>
      <AppContext.Provider value={value}>
        <LayoutFirst value={value} apply={applyToRoot} />
        {children}
      </AppContext.Provider>
    </AppStoreContext.Provider>
  );
}

const applyToRoot = (value: AppView) => applyRootAttributes(document.documentElement, value);

export function useApp(): AppView {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp needs AppProvider");
  return value;
}

/** The launch log as the page keeps it; only its readers draw again when lines come. */
export function useLogs(): readonly LogLine[] {
  const store = useAppStore();
  return useSyncExternalStore(store.subscribe, () => store.getSnapshot().logs);
}

/** The store itself, for the providers nested inside that follow it. */
export function useAppStore(): AppStore {
  const store = useContext(AppStoreContext);
  if (!store) throw new Error("useApp needs AppProvider");
  return store;
}
