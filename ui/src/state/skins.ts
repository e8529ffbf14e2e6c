// The shape of the skin wardrobe's state (`SkinsProvider`, hook `useSkins`).
// The wardrobe state fills it; the context and the hook live here so every
// component reads it the same way.

import { createContext, useContext } from "react";
import type { SkinLibrary } from "../service/types";

export type WardrobeTab = "cape" | "skin";

/** The skin shown on the avatar while the skin tab is open. */
export interface ShownSkin {
  id: string;
  name: string;
  src: string | null;
  slim: boolean;
  kept: boolean;
}

export interface SkinsValue {
  tab: WardrobeTab;
  skins: SkinLibrary | null;
  loading: boolean;
  /** The chosen skin's id, or "own" for the account's current skin. */
  pick: string;
  busy: boolean;
  wearing: boolean;
  shown: ShownSkin | null;
  setTab(tab: WardrobeTab): void;
  reload(): Promise<void>;
  pickSkin(id: string): void;
  addSkin(file: File): Promise<void>;
  keepOwn(): Promise<void>;
  renameSkin(id: string, name: string): Promise<void>;
  setSlim(id: string, slim: boolean): Promise<void>;
  removeSkin(id: string): Promise<void>;
  wearSkin(): Promise<void>;
  openWardrobe(file?: File | null): void;
}

export const SkinsContext = createContext<SkinsValue | null>(null);

export function useSkins(): SkinsValue {
  const value = useContext(SkinsContext);
  if (!value) throw new Error("useSkins needs SkinsProvider");
  return value;
}
