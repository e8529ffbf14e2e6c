// Test helpers for the drop: the providers around a component, recording
// wardrobe states, and synthetic drag events carrying files.

import type { ReactNode } from "react";
import type { CapesView } from "../service/types";
import { AppProvider } from "../state/AppProvider";
import { SkinsContext, type SkinsValue, type WardrobeTab } from "../state/skins";
import { flags, sampleBoot, type FakeService } from "../state/testkit";
import { CapeDropContext, type CapeDropValue } from "./wardrobe-target";

export interface WardrobeFakes {
  /** The wardrobe calls in order, each with the dropped file's name where one is given. */
  calls: string[];
  skins: SkinsValue;
  capes: CapeDropValue;
}

export function wardrobeFakes(open: boolean, tab: WardrobeTab, capes: CapesView | null = null): WardrobeFakes {
  const calls: string[] = [];
  const record = (name: string) => (file?: File | null) => void calls.push(file ? `${name} ${file.name}` : name);
  const skins = {
    tab,
    shown: null,
    setTab: (next: WardrobeTab) => void calls.push(`setTab ${next}`),
    addSkin: async (file: File) => record("addSkin")(file),
    openWardrobe: record("openWardrobe"),
  } as Partial<SkinsValue> as SkinsValue;
  const capeValue: CapeDropValue = {
    studio: open,
    capes,
    openStudio: () => record("openStudio")(),
    draftCape: (file: File) => record("draftCape")(file),
  };
  return { calls, skins, capes: capeValue };
}

export function Providers({ fake, wardrobe, children }: { fake: FakeService; wardrobe?: WardrobeFakes; children: ReactNode }) {
  const inner = wardrobe ? (
    <SkinsContext.Provider value={wardrobe.skins}>
      <CapeDropContext.Provider value={wardrobe.capes}>{children}</CapeDropContext.Provider>
    </SkinsContext.Provider>
  ) : (
    children
  );
  return (
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
      {inner}
    </AppProvider>
  );
}

export function filesTransfer(...files: File[]): DataTransfer {
  const transfer = new DataTransfer();
  for (const file of files) transfer.items.add(file);
  return transfer;
}

export type DragName = "dragenter" | "dragover" | "dragleave" | "drop";

/** Dispatches a drag event carrying `transfer` (happy-dom has no DragEvent of its own). */
export function dispatchDrag(name: DragName, transfer: DataTransfer, on: EventTarget = window): Event {
  const event = new Event(name, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: transfer });
  on.dispatchEvent(event);
  return event;
}

export function dropFiles(...files: File[]): void {
  dispatchDrag("drop", filesTransfer(...files));
}
