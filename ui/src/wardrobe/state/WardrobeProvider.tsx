// `WardrobeProvider`: the wardrobe's two states under the application state.
// The cape state reaches components through `useCapes` (and, for the drop and
// the stage, `CapeDropContext`); the skin state through `useSkins`.

import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { CapeDropContext } from "../../drop/wardrobe-target";
import { createCapeAccent } from "../../look/accent";
import { currentAvatar } from "../../scene/create-avatar";
import { useAppStore } from "../../state/AppProvider";
import { LayoutFirst } from "../../state/layout-first";
import { useStoreLifecycle } from "../../state/lifecycle";
import { SkinsContext } from "../../state/skins";
import { previewFlags } from "../../service/preview-flags";
import { createCapeStore, type CapesValue } from "./cape-store";
import { convertGif as codecConvertGif } from "../codec";
import { browserDecodePicture, type ConvertGif } from "./pictures";
import { createSkinStore } from "./skin-store";

export interface WardrobeProviderProps {
  /** The animated cape codec; tests may hand in another. */
  convertGif?: ConvertGif;
  children?: ReactNode;
}

const CapesContext = createContext<CapesValue | null>(null);

export function WardrobeProvider({ convertGif = codecConvertGif, children }: WardrobeProviderProps) {
  const app = useAppStore();
  const [stores] = useState(() => {
    const accent = createCapeAccent();
    const capes = createCapeStore({
      app,
      startOpen: previewFlags.studio,
      now: () => Date.now(),
      randomId: () => crypto.randomUUID(),
      decode: browserDecodePicture,
      convertGif,
      figure: () => currentAvatar.current,
      followAccent: (source) => void accent.follow(source),
      focusEvents: typeof window === "undefined" ? null : window,
    });
    const skins = createSkinStore({ app, studio: capes, decode: browserDecodePicture });
    return { capes, skins };
  });
  const capes = useSyncExternalStore(stores.capes.subscribe, stores.capes.getSnapshot);
  const skins = useSyncExternalStore(stores.skins.subscribe, stores.skins.getSnapshot);
  useStoreLifecycle(stores.capes);
  useStoreLifecycle(stores.skins);
  useEffect(() => {
    const store = app;
    store.setWardrobeEscape(() => stores.capes.escape());
    return () => store.setWardrobeEscape(null);
  }, [app, stores]);
  return (
    <CapesContext.Provider value={capes}>
      <LayoutFirst value={capes.studio} apply={markStudio} />
      <CapeDropContext.Provider value={capes}>
        <SkinsContext.Provider value={skins}>{children}</SkinsContext.Provider>
      </CapeDropContext.Provider>
    </CapesContext.Provider>
  );
}

const markStudio = (studio: boolean) => {
  document.documentElement.dataset.studio = studio ? "1" : "0";
};

/** True under the wardrobe's provider; the frame's tests draw the frame without it. */
export function useWardrobePresent(): boolean {
  const capes = useContext(CapesContext);
  const skins = useContext(SkinsContext);
  return capes !== null && skins !== null;
}

export function useCapes(): CapesValue {
  const value = useContext(CapesContext);
  if (!value) throw new Error("useCapes needs WardrobeProvider");
  return value;
}
