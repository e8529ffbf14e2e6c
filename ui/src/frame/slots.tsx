// What the frame draws in each of its places: the stage layer, the wardrobe's
// stage holder, the window-wide drop, the twelve pages and the fifteen sheets.
// One plain table, so each place can take its real component.

import type { ComponentType } from "react";
import { DropZone, StudioStage } from "../drop";
import { ActionBar, StageLayer } from "../scene";
import { CapeStage, SkinStage } from "../wardrobe";
import { DirectorySheet } from "../sheets/folder";
import {
  RepairConfirmSheet,
  RepairDiagSheet,
  RepairDoneSheet,
  RepairFilesSheet,
  RepairResultSheet,
  RepairRunSheet,
  RepairStartSheet,
} from "../sheets/repair";
import { UpdateSheet } from "../sheets/update";
import type { SheetName } from "../state";
import { ChangelogPage } from "../pages/changelog";
import { ConfigsPage } from "../pages/configs";
import { HomePage } from "../pages/home";
import { LogsPage } from "../pages/logs";
import { PacksPage } from "../pages/packs";
import { ScreenshotsPage } from "../pages/screenshots";
import { ServersPage } from "../pages/servers";
import { TeskPage } from "../pages/tesk";
import { AboutPage, GamePage, LangPage, LookPage } from "../pages/settings";
import { AddSheet, BackdropSheet, BindSheet, CrashSheet, MsSheet, NoticeSheet } from "../sheets";

export const stageSlots: Record<"StageLayer" | "StudioStage" | "DropZone", ComponentType> = {
  StageLayer,
  StudioStage: () => <StudioStage parts={{ ActionBar, CapeStage, SkinStage }} />,
  DropZone,
};

export const pageSlots: Record<string, ComponentType> = {
  home: HomePage,
  changelog: ChangelogPage,
  logs: LogsPage,
  tesk: TeskPage,
  configs: ConfigsPage,
  servers: ServersPage,
  shots: ScreenshotsPage,
  packs: PacksPage,
  game: GamePage,
  look: LookPage,
  lang: LangPage,
  about: AboutPage,
};

export const sheetSlots: Record<SheetName, ComponentType> = {
  add: AddSheet,
  ms: MsSheet,
  update: UpdateSheet,
  dir: DirectorySheet,
  "repair-start": RepairStartSheet,
  "repair-result": RepairResultSheet,
  "repair-confirm": RepairConfirmSheet,
  "repair-run": RepairRunSheet,
  "repair-done": RepairDoneSheet,
  "repair-files": RepairFilesSheet,
  "repair-diag": RepairDiagSheet,
  bind: BindSheet,
  crash: CrashSheet,
  notice: NoticeSheet,
  backdrop: BackdropSheet,
};
