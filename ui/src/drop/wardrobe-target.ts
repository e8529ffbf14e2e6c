// The few wardrobe fields and operations a file drop needs, read from the
// wardrobe's two states: the skin state (`SkinsContext`) and the cape state
// (`CapeDropContext`, which the cape wardrobe provides). Either may be absent;
// then the calls that need it do nothing.

import { createContext, useContext } from "react";
import type { CapeItem, CapesView } from "../service/types";
import { SkinsContext, type SkinsValue, type WardrobeTab } from "../state/skins";

/** What the cape side of the wardrobe offers to file drops and the stage holder. */
export interface CapeDropValue {
  /** The wardrobe is open. */
  studio: boolean;
  capes: CapesView | null;
  openStudio(): void;
  draftCape(file: File, slotKey?: string | null): unknown;
  /** The item on the figure while the wardrobe is open. */
  capeShown?: CapeItem | null;
  /** The item's picture, asked of the back end once per item version. */
  capeImage?(item: CapeItem): Promise<string | null>;
}

export const CapeDropContext = createContext<CapeDropValue | null>(null);

export interface WardrobeDropTarget {
  open: boolean;
  tab: WardrobeTab;
  /** Opens the wardrobe on the skin tab and adds the file as a skin. */
  openWardrobe(file: File): void;
  addSkin(file: File): void;
  /** Opens the wardrobe on the cape tab. */
  openStudio(): void;
  draftCape(file: File): void;
}

export function wardrobeDropTarget(skins: SkinsValue | null, capes: CapeDropValue | null): WardrobeDropTarget {
  return {
    open: capes?.studio ?? false,
    tab: skins?.tab ?? "cape",
    openWardrobe: (file) => skins?.openWardrobe(file),
    addSkin: (file) => void skins?.addSkin(file),
    openStudio() {
      skins?.setTab("cape");
      capes?.openStudio();
    },
    draftCape: (file) => void capes?.draftCape(file),
  };
}

export function useWardrobeDropTarget(): WardrobeDropTarget {
  return wardrobeDropTarget(useContext(SkinsContext), useContext(CapeDropContext));
}

/** True when the open wardrobe can take a dropped file: the skin tab, or a cape library the player may manage. */
export function wardrobeTakesFiles(tab: WardrobeTab, capes: CapesView | null): boolean {
  if (tab === "skin") return true;
  return capes?.mode === "library" && capes.management?.canManage === true;
}
