// What the frame draws in each of its places: the stage layer, the wardrobe's
// stage holder, the window-wide drop, the twelve pages and the fifteen sheets.
// Home and the stage come with the first script; every other page and every
// sheet comes in a chunk of its own, loaded after the first frame (or before
// it, when the page starts on it).

import type { ComponentType } from "react";
import { DropZone, StudioStage } from "../drop";
import type { FrameSlots } from "../frame";
import { HomePage } from "../pages/home";
import { ActionBar, StageLayer } from "../scene";
import type { PageName, SheetName } from "../state";
import { CapeStage, SkinStage } from "../wardrobe";
import { lazySlot, type LazySlot } from "./lazy-slot";

const settingsPages = () => import("../pages/settings");
const repairSheets = () => import("../sheets/repair");
const sheets = () => import("../sheets");

const lazyPages: Record<Exclude<PageName, "home">, LazySlot> = {
  changelog: lazySlot(() => import("../pages/changelog").then((chunk) => chunk.ChangelogPage)),
  logs: lazySlot(() => import("../pages/logs").then((chunk) => chunk.LogsPage)),
  tesk: lazySlot(() => import("../pages/tesk").then((chunk) => chunk.TeskPage)),
  configs: lazySlot(() => import("../pages/configs").then((chunk) => chunk.ConfigsPage)),
  servers: lazySlot(() => import("../pages/servers").then((chunk) => chunk.ServersPage)),
  shots: lazySlot(() => import("../pages/screenshots").then((chunk) => chunk.ScreenshotsPage)),
  packs: lazySlot(() => import("../pages/packs").then((chunk) => chunk.PacksPage)),
  game: lazySlot(() => settingsPages().then((chunk) => chunk.GamePage)),
  look: lazySlot(() => settingsPages().then((chunk) => chunk.LookPage)),
  lang: lazySlot(() => settingsPages().then((chunk) => chunk.LangPage)),
  about: lazySlot(() => settingsPages().then((chunk) => chunk.AboutPage)),
};

const lazySheets: Record<SheetName, LazySlot> = {
  add: lazySlot(() => sheets().then((chunk) => chunk.AddSheet)),
  ms: lazySlot(() => sheets().then((chunk) => chunk.MsSheet)),
  update: lazySlot(() => import("../sheets/update").then((chunk) => chunk.UpdateSheet)),
  dir: lazySlot(() => import("../sheets/folder").then((chunk) => chunk.DirectorySheet)),
  "repair-start": lazySlot(() => repairSheets().then((chunk) => chunk.RepairStartSheet)),
  "repair-result": lazySlot(() => repairSheets().then((chunk) => chunk.RepairResultSheet)),
  "repair-confirm": lazySlot(() => repairSheets().then((chunk) => chunk.RepairConfirmSheet)),
  "repair-run": lazySlot(() => repairSheets().then((chunk) => chunk.RepairRunSheet)),
  "repair-done": lazySlot(() => repairSheets().then((chunk) => chunk.RepairDoneSheet)),
  "repair-files": lazySlot(() => repairSheets().then((chunk) => chunk.RepairFilesSheet)),
  "repair-diag": lazySlot(() => repairSheets().then((chunk) => chunk.RepairDiagSheet)),
  bind: lazySlot(() => sheets().then((chunk) => chunk.BindSheet)),
  crash: lazySlot(() => sheets().then((chunk) => chunk.CrashSheet)),
  notice: lazySlot(() => sheets().then((chunk) => chunk.NoticeSheet)),
  backdrop: lazySlot(() => sheets().then((chunk) => chunk.BackdropSheet)),
};

function slotsOf<Name extends string>(lazy: Record<Name, LazySlot>): Record<Name, ComponentType> {
  return Object.fromEntries(Object.entries<LazySlot>(lazy).map(([name, slot]) => [name, slot.Slot])) as Record<Name, ComponentType>;
}

export const frameSlots: FrameSlots = {
  StageLayer,
  StudioStage: () => <StudioStage parts={{ ActionBar, CapeStage, SkinStage }} />,
  DropZone,
  pages: { home: HomePage, ...slotsOf(lazyPages) },
  sheets: slotsOf(lazySheets),
};

/** Loads what the first frame shows besides home: the start page and the start sheet. */
export function loadStartSlots(page: PageName, sheet: SheetName | null): Promise<void> {
  const starting = [page === "home" ? null : lazyPages[page], sheet === null ? null : lazySheets[sheet]];
  return Promise.all(starting.map((slot) => slot?.load())).then(() => {});
}

/** Loads every other page and sheet, so a switch or a sheet finds its chunk in. */
export function loadAllSlots(): Promise<void> {
  return Promise.all([...Object.values(lazyPages), ...Object.values(lazySheets)].map((slot) => slot.load())).then(() => {});
}
