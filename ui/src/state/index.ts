// The application state: providers, hooks and the records they offer.

export { AppProvider, useApp, useLogs, type AppProviderProps } from "./AppProvider";
export { ExtrasProvider, useExtras, type ExtrasProviderProps } from "./ExtrasProvider";
export { SkinsContext, useSkins, type ShownSkin, type SkinsValue, type WardrobeTab } from "./skins";
export type { AppValue, AppView, AppOperations, ChangelogState } from "./appStore";
export type { ExtrasValue, ExtrasOperations } from "./extrasStore";
export { dockModel, STARTING_EVENT, type DockModel, type DockState } from "./launchView";
export type { RepairRun, RepairPhase, RepairNotice } from "./repairRun";
export type { DirectoryRun } from "./directoryRun";
export type { UpdateRun } from "./updateRun";
export type { Toast, ToastKind } from "./toasts";
export type { SheetName } from "./sheets";
export type { PageName } from "./pages";
export type { LookHooks } from "./lookHooks";
export { sheetNames } from "./sheets";
export { pageNames } from "./pages";
export { themeNames, type ThemeName } from "./themes";
export { accountKey } from "./accounts";
export { storageKeys } from "./storage";
