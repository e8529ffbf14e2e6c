// The application state's records, its operations, and the core that its
// slices share: the current fields, `commit`, the text function and the timers.

import type {
  AccountEntry,
  AccountsView,
  BootInfo,
  Channel,
  ChangeEntry,
  Config,
  DirectoryMode,
  DirectoryPlan,
  LaunchEvent,
  LogLine,
  PageAssets,
  Service,
  UpdateInfo,
} from "../../service/types";
import type { PreviewFlags } from "../../service/preview-flags";
import type { DirectoryRun } from "../directoryRun";
import type { DockModel } from "../launchView";
import type { LookHooks } from "../lookHooks";
import type { RepairRun } from "../repairRun";
import type { PageName } from "../pages";
import type { SheetName } from "../sheets";
import type { KeyValueStorage } from "../storage";
import type { Observable, TimerBag } from "../store";
import type { TextFunction } from "../texts";
import type { Toast, ToastKind } from "../toasts";
import type { UpdateRun } from "../updateRun";

export type ChangelogState = { status: "loading" } | { status: "ready"; entries: ChangeEntry[] } | { status: "failed" };

export type Language = Exclude<Config["language"], "">;

/** What the state is made from; the root passes the real ones, tests pass fakes. */
export interface AppDeps {
  service: Service;
  boot: BootInfo;
  assets: Pick<PageAssets, "defaultSkin" | "defaultHead"> & Partial<PageAssets>;
  flags: PreviewFlags;
  storage: KeyValueStorage | null;
  look: LookHooks;
  /** The browser's language tag, for an empty `language` setting. */
  browserLanguage: string;
  /** The system asks for reduced motion. */
  reducedMotion: boolean;
  /** Where "tesk-session" is raised; the window in the page. */
  events: EventTarget;
  /** Fades the current page's view out before a page switch. */
  fadeOutPage: (page: PageName) => void;
  /** Takes that fade back: the player returned to the page before the switch. */
  returnToPage: (page: PageName) => void;
}

/** The fields the state keeps. */
export interface AppData {
  config: Config;
  accounts: AccountsView;
  loginTarget: string | null;
  sheet: SheetName | null;
  /** The root keeps "sheet-open" for the sheet's leaving motion after `sheet` became null. */
  sheetOpenClass: boolean;
  page: PageName;
  shownPage: PageName;
  accountsOpen: boolean;
  launchEvent: LaunchEvent | null;
  logs: LogLine[];
  toasts: Toast[];
  changelog: ChangelogState;
  update: UpdateInfo | null;
  updateRun: UpdateRun;
  gameRoot: string;
  defaultRoot: string;
  rootOverridden: boolean;
  repair: RepairRun;
  directoryPlan: DirectoryPlan | null;
  directory: DirectoryRun;
  leaving: boolean;
}

export interface AppOperations {
  go(page: PageName): void;
  setLanguage(language: Config["language"]): void;
  changeTint(tint: string, x: number, y: number): void;
  patchConfig(patch: Partial<Config>): void;
  setGameChannel(channel: Channel): Promise<void>;
  setLauncherChannel(channel: Channel): Promise<void>;
  checkLauncherUpdate(): Promise<void>;
  resetSettings(): Promise<void>;
  toggleAccounts(): void;
  setAccounts(view: AccountsView): void;
  skinOf(account: AccountEntry | null): string;
  headOf(account: AccountEntry | null): string;
  kindOf(account: AccountEntry): string;
  switchAccount(name: string): Promise<void>;
  removeAccount(name: string): Promise<void>;
  loginMicrosoft(expected: string | null): Promise<void>;
  cancelLogin(): void;
  addOffline(name: string, skinPath: string | null): Promise<boolean>;
  openSheet(name: SheetName | null): void;
  closeSheet(): void;
  startLaunch(server?: string | null): void;
  cancelLaunch(): void;
  toast(text: string, kind?: ToastKind): void;
  showError(failure: unknown): void;
  reloadChangelog(): Promise<void>;
  startUpdate(): void;
  startCheck(): void;
  startRepair(): void;
  cancelRepair(): void;
  planDirectory(target: string | null): Promise<void>;
  pickDirectory(): Promise<void>;
  applyDirectory(mode: DirectoryMode): void;
  setAction(action: string): void;
}

/** The whole state and its operations. */
export interface AppValue extends AppData, AppOperations {
  assets: AppDeps["assets"];
  service: Service;
  version: string;
  launcherBuildChannel: Channel;
  platform: string;
  /** Reduced motion or the preview flag `still`: transitions are skipped. */
  still: boolean;
  language: Language;
  t: TextFunction;
  tint: string;
  launch: DockModel;
  account: AccountEntry | null;
  otherAccounts: AccountEntry[];
  action: string;
}

/**
 * What `useApp` offers: the value without the launch log, which changes many
 * times a second while a game prints and is followed through `useLogs`.
 */
export type AppView = Omit<AppValue, "logs">;

export interface AppStore extends Observable<AppValue> {
  /** The value without `logs`: the same object for as long as nothing else changes. */
  getView(): AppView;
  /** The start-up sequence; runs once, later calls do nothing. */
  start(): void;
  /** Escape: closes the open sheet, else asks the wardrobe's handler. */
  escape(): void;
  /** The wardrobe's part of Escape; it answers whether it used the key. */
  setWardrobeEscape(handler: (() => boolean) | null): void;
  dispose(): void;
}

/** What every slice of the state works with. */
export interface StoreCore {
  deps: AppDeps;
  service: Service;
  flags: PreviewFlags;
  /** Reduced motion or the preview flag `still`. */
  still: boolean;
  timers: TimerBag;
  /** The fields as they are now. */
  data(): AppData;
  /** The value the listeners see now. */
  value(): AppValue;
  /** Whether the start-up sequence has run. */
  started(): boolean;
  /** Applies a change, runs what follows from it and tells the listeners. */
  commit(patch: Partial<AppData>): void;
  /** The text function of the shown language. */
  t(): TextFunction;
}

/** The core with the toasts, which most slices raise. */
export interface SliceContext extends StoreCore {
  toast(text: string, kind?: ToastKind): void;
  showError(failure: unknown): void;
}

/** The part of the operations a slice offers. */
export type OperationsOf<K extends keyof AppOperations> = Pick<AppOperations, K>;
