// The application state behind `AppProvider`: what the back end reports and
// what the page decides, the operations on it and the handling of the pushed
// events. It is plain TypeScript so that tests drive it without React.

import type {
  AccountEntry,
  AccountsView,
  BootInfo,
  Channel,
  ChangeEntry,
  Config,
  DirectoryEvent,
  DirectoryMode,
  DirectoryPlan,
  EventHandlers,
  LaunchEvent,
  LogLine,
  PageAssets,
  Service,
  UpdateInfo,
} from "../service/types";
import { failureCode } from "../service/failure";
import type { PreviewFlags } from "../service/preview-flags";
import { accountKindKey, currentAccount, otherAccounts } from "./accounts";
import { directoryDoneToast, directoryProgress, idleDirectory, type DirectoryRun } from "./directoryRun";
import { createGeneration } from "./generation";
import { dockModel, previewLaunchEvent, STARTING_EVENT, type DockModel } from "./launchView";
import { LOG_BATCH_MS, withLogBatch } from "./logs";
import type { LookHooks } from "./lookHooks";
import { idleRepair, refusedRepairResult, repairAfterEvent, type RepairRun } from "./repairRun";
import { longJobRuns } from "./longJob";
import { startPage, type PageName } from "./pages";
import { previewSheet, SHEET_CLOSE_MS, type SheetName } from "./sheets";
import { readItem, storageKeys, writeItem, type KeyValueStorage } from "./storage";
import { createListeners, createTimerBag, type Observable } from "./store";
import { errorText, makeText, shownLanguage, type TextFunction } from "./texts";
import { themeNames, tintOf } from "./themes";
import { TOAST_LIFETIME_MS, withToast, withoutToast, type Toast, type ToastKind } from "./toasts";
import { idleUpdate, updateAfterEvent, type UpdateRun } from "./updateRun";

export const SETTINGS_SAVE_MS = 300;
export const PAGE_SWITCH_MS = 100;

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

/** What `useApp` offers. */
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

export interface AppStore extends Observable<AppValue> {
  /** The start-up sequence; runs once, later calls do nothing. */
  start(): void;
  /** Escape: closes the open sheet, else asks the wardrobe's handler. */
  escape(): void;
  /** The wardrobe's part of Escape; it answers whether it used the key. */
  setWardrobeEscape(handler: (() => boolean) | null): void;
  dispose(): void;
}

export function createAppStore(deps: AppDeps): AppStore {
  const { service, boot, flags } = deps;
  const still = deps.reducedMotion || flags.still;
  const listeners = createListeners();
  const timers = createTimerBag();
  const updateGeneration = createGeneration();
  // The player said "later" to an optional update in this run (the back end keeps it across page starts).
  let updateLater = boot.updateLater;

  let data: AppData = {
    config: boot.config,
    accounts: boot.accounts,
    loginTarget: null,
    sheet: previewSheet(flags.modal),
    sheetOpenClass: previewSheet(flags.modal) !== null,
    page: startPage(flags.page),
    shownPage: startPage(flags.page),
    accountsOpen: flags.accountsOpen,
    launchEvent: previewLaunchEvent(flags.state) ?? boot.launch,
    logs: boot.logs,
    toasts: [],
    changelog: { status: "loading" },
    update: null,
    updateRun: idleUpdate,
    gameRoot: boot.gameRoot,
    defaultRoot: boot.defaultRoot,
    rootOverridden: boot.rootOverridden,
    repair: idleRepair,
    directoryPlan: null,
    directory: idleDirectory,
    leaving: false,
  };

  let started = false;
  let disposed = false;
  let toastCounter = 0;
  let pendingLogs: LogLine[] = [];
  let logTimer: ReturnType<typeof setTimeout> | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let pageTimer: ReturnType<typeof setTimeout> | null = null;
  let sheetClassTimer: ReturnType<typeof setTimeout> | null = null;
  let stopProbe: (() => void) | null = null;
  let wardrobeEscape: (() => boolean) | null = null;

  // Derived values are rebuilt only when their inputs change.
  let textCache: { language: Language; t: TextFunction } | null = null;
  let dockCache: { event: LaunchEvent | null; t: TextFunction; model: DockModel } | null = null;

  function languageOf(config: Config): Language {
    return shownLanguage(config.language, deps.browserLanguage);
  }

  function textOf(language: Language): TextFunction {
    if (textCache?.language !== language) textCache = { language, t: makeText(language) };
    return textCache.t;
  }

  function dockOf(event: LaunchEvent | null, t: TextFunction): DockModel {
    if (dockCache?.event !== event || dockCache.t !== t) dockCache = { event, t, model: dockModel(event, t) };
    return dockCache.model;
  }

  function build(): AppValue {
    const language = languageOf(data.config);
    const t = textOf(language);
    return {
      ...data,
      ...operations,
      assets: deps.assets,
      service,
      version: boot.version,
      launcherBuildChannel: boot.launcherBuildChannel,
      platform: boot.platform,
      still,
      language,
      t,
      tint: tintOf(data.config.themeId, flags.tint),
      launch: dockOf(data.launchEvent, t),
      account: currentAccount(data.accounts),
      otherAccounts: otherAccounts(data.accounts),
      action: data.config.avatarAction,
    };
  }

  function t(): TextFunction {
    return textOf(languageOf(data.config));
  }

  let value: AppValue;

  /** Applies a change, runs what follows from it and tells the listeners. */
  function commit(patch: Partial<AppData>): void {
    if (disposed) return;
    const before = data;
    data = { ...data, ...patch };
    value = build();
    react(before, data);
    listeners.notify();
  }

  function react(before: AppData, after: AppData): void {
    if (before.config.lowSpec !== after.config.lowSpec) deps.look.setLowSpec(after.config.lowSpec);
    if (before.sheet !== after.sheet) followSheetClass(after.sheet);
    if (!before.accounts.storageFailure && after.accounts.storageFailure) warnStorageFailure();
    if (before.accounts.current !== after.accounts.current) recheckUpdateForAccount();
  }

  function followSheetClass(sheet: SheetName | null): void {
    timers.clear(sheetClassTimer);
    sheetClassTimer = null;
    if (sheet !== null) {
      if (!data.sheetOpenClass) commit({ sheetOpenClass: true });
    } else if (still) {
      commit({ sheetOpenClass: false });
    } else {
      sheetClassTimer = timers.timeout(() => commit({ sheetOpenClass: false }), SHEET_CLOSE_MS);
    }
  }

  function warnStorageFailure(): void {
    toast(t()("error.account.storageFailure"), "error");
  }

  // ------------------------------------------------------------ toasts

  function toast(text: string, kind: ToastKind = "info"): void {
    const id = ++toastCounter;
    commit({ toasts: withToast(data.toasts, { id, kind, text }) });
    timers.timeout(() => commit({ toasts: withoutToast(data.toasts, id) }), TOAST_LIFETIME_MS);
  }

  function showError(failure: unknown): void {
    toast(errorText(t(), failure), "error");
  }

  // ------------------------------------------------------------ settings

  function patchConfig(patch: Partial<Config>): void {
    commit({ config: { ...data.config, ...patch } });
    timers.clear(saveTimer);
    saveTimer = timers.timeout(() => {
      saveTimer = null;
      service.saveConfig(data.config).catch(showError);
    }, SETTINGS_SAVE_MS);
  }

  function cancelPendingSave(): void {
    timers.clear(saveTimer);
    saveTimer = null;
  }

  /** A setting the back end already stored: changed here without a save. */
  function adoptSetting(patch: Partial<Config>): void {
    commit({ config: { ...data.config, ...patch } });
  }

  // ------------------------------------------------------------ launcher update

  /**
   * Applies a check's reply as the start-up check does: an update opens its sheet when none is open,
   * unless the player put an optional one off earlier in this run.
   */
  function offerUpdate(info: UpdateInfo | null): void {
    commit({ update: info });
    if (info && data.sheet === null && !flags.still && (info.required || !updateLater)) commit({ sheet: "update" });
  }

  /** "Later" on an optional update holds for the rest of the run; the back end keeps it across page starts. */
  function putUpdateOff(): void {
    if (data.sheet !== "update" || !data.update || data.update.required || updateLater) return;
    updateLater = true;
    service.updateLater().catch(() => {});
  }

  async function checkInGeneration(generation: number): Promise<void> {
    const info = await service.checkUpdate();
    if (!updateGeneration.isCurrent(generation)) return;
    commit({ update: info });
    if (info) {
      if (data.sheet === null) commit({ sheet: "update" });
    } else {
      toast(t()("update.noChannelUpdate"));
    }
  }

  function startupUpdateCheck(): void {
    const generation = updateGeneration.current();
    service
      .checkUpdate()
      .then((info) => {
        if (updateGeneration.isCurrent(generation)) offerUpdate(info);
      })
      .catch(() => {});
  }

  function recheckUpdateForAccount(): void {
    if (!started || data.config.launcherChannel !== "beta") return;
    const generation = updateGeneration.raise();
    commit({ update: null });
    if (data.sheet === "update" && !longJobRuns(data.repair, data.directory, data.updateRun)) commit({ sheet: null });
    service
      .checkUpdate()
      .then((info) => {
        if (updateGeneration.isCurrent(generation)) offerUpdate(info);
      })
      .catch((failure) => {
        if (updateGeneration.isCurrent(generation) && currentAccount(data.accounts) !== null) showError(failure);
      });
  }

  // ------------------------------------------------------------ launch and logs

  function queueLog(line: LogLine): void {
    pendingLogs.push(line);
    if (logTimer !== null) return;
    logTimer = timers.timeout(() => {
      logTimer = null;
      const batch = pendingLogs;
      pendingLogs = [];
      commit({ logs: withLogBatch(data.logs, batch) });
    }, LOG_BATCH_MS);
  }

  function startLaunch(server?: string | null): void {
    if (value.launch.state !== "idle") return;
    if (currentAccount(data.accounts) === null) {
      commit({ sheet: "add" });
      return;
    }
    if (data.update?.required) {
      toast(t()("error.launch.required"), "error");
      commit({ sheet: "update" });
      return;
    }
    pendingLogs = [];
    timers.clear(logTimer);
    logTimer = null;
    commit({ logs: [], launchEvent: STARTING_EVENT });
    service.startLaunch(server ?? null).catch((failure) => {
      commit({ launchEvent: null });
      if (failureCode(failure) !== "launch.cancelled") showError(failure);
    });
  }

  // ------------------------------------------------------------ game folder

  function acceptPlan(plan: DirectoryPlan): void {
    if (plan.problem) {
      toast(t()(`dir.problem.${plan.problem}`), "error");
      return;
    }
    commit({ directoryPlan: plan, directory: idleDirectory, sheet: "dir" });
  }

  function onDirectoryEvent(event: DirectoryEvent): void {
    switch (event.type) {
      case "progress":
        commit({ directory: directoryProgress(event) });
        return;
      case "finished": {
        commit({
          directory: idleDirectory,
          gameRoot: event.gameRoot,
          repair: idleRepair,
          sheet: data.sheet === "dir" ? null : data.sheet,
        });
        const done = directoryDoneToast(event);
        toast(t()(done.key, ...done.args));
        return;
      }
      case "failed":
        commit({ directory: { phase: "failed", message: errorText(t(), event) } });
        return;
    }
  }

  // ------------------------------------------------------------ events

  const handlers: EventHandlers = {
    launch(event) {
      if (event.type === "log") queueLog({ cls: event.cls, text: event.text });
      else if (event.type === "failed" && event.code === "launch.cancelled") commit({ launchEvent: null });
      else commit({ launchEvent: event });
    },
    accounts(view) {
      commit({ accounts: view });
    },
    repair(event) {
      const step = repairAfterEvent(data.repair, data.sheet, event);
      commit({ repair: step.repair, sheet: step.sheet });
    },
    directory: onDirectoryEvent,
    update(event) {
      commit({ updateRun: updateAfterEvent(event, t()) });
    },
    closeBlocked() {
      toast(t()("window.closeBlocked"));
    },
    sessionEnded(session) {
      deps.events.dispatchEvent(new CustomEvent("tesk-session", { detail: session }));
    },
    leaving(leaving) {
      commit({ leaving: leaving === true && !still });
    },
  };

  // ------------------------------------------------------------ operations

  const operations: AppOperations = {
    go(page) {
      if (page === data.page) return;
      timers.clear(pageTimer);
      pageTimer = null;
      if (still) {
        commit({ page, shownPage: page });
        return;
      }
      if (page === data.shownPage) {
        // Back before the switch: the page is still the one displayed.
        deps.returnToPage(page);
        commit({ page });
        return;
      }
      deps.fadeOutPage(data.shownPage);
      commit({ page });
      pageTimer = timers.timeout(() => {
        pageTimer = null;
        commit({ shownPage: page });
      }, PAGE_SWITCH_MS);
    },
    setLanguage(language) {
      patchConfig({ language });
    },
    changeTint(tint, x, y) {
      const themeId = (themeNames as readonly string[]).indexOf(tint);
      if (themeId < 0) return;
      const apply = () => patchConfig({ themeId });
      if (still) apply();
      else deps.look.pixelSwap(tint, x, y, apply);
    },
    patchConfig,
    async setGameChannel(channel) {
      const stored = await service.setGameChannel(channel);
      adoptSetting({ gameChannel: stored });
      commit({ repair: idleRepair });
    },
    async setLauncherChannel(channel) {
      const generation = updateGeneration.raise();
      const stored = await service.setLauncherChannel(channel);
      adoptSetting({ launcherChannel: stored });
      commit({ update: null });
      await checkInGeneration(generation);
    },
    async checkLauncherUpdate() {
      const generation = updateGeneration.raise();
      commit({ update: null });
      await checkInGeneration(generation);
    },
    async resetSettings() {
      cancelPendingSave();
      try {
        commit({ config: await service.resetSettings() });
        toast(t()("game.settingsReset"));
      } catch (failure) {
        showError(failure);
      }
    },
    toggleAccounts() {
      commit({ accountsOpen: !data.accountsOpen });
    },
    setAccounts(view) {
      commit({ accounts: view });
    },
    skinOf: (account) => account?.skin ?? deps.assets.defaultSkin,
    headOf: (account) => account?.head ?? deps.assets.defaultHead,
    kindOf: (account) => t()(accountKindKey(account)),
    async switchAccount(name) {
      try {
        commit({ accounts: await service.switchAccount(name), accountsOpen: false });
        toast(t()("account.switched", name));
      } catch (failure) {
        showError(failure);
      }
    },
    async removeAccount(name) {
      try {
        commit({ accounts: await service.removeAccount(name) });
        toast(t()("account.removed", name));
      } catch (failure) {
        showError(failure);
      }
    },
    async loginMicrosoft(expected) {
      commit({ loginTarget: expected, sheet: "ms" });
      try {
        const view = await service.loginMicrosoft(expected);
        commit({ accounts: view, accountsOpen: false, sheet: data.sheet === "ms" ? null : data.sheet });
        toast(t()("ms.success", view.current ?? ""));
      } catch (failure) {
        if (data.sheet === "ms") commit({ sheet: null });
        if (failureCode(failure) !== "login.cancelled") showError(failure);
      }
    },
    cancelLogin() {
      service.cancelLogin().catch(showError);
    },
    async addOffline(name, skinPath) {
      try {
        commit({ accounts: await service.addOffline(name, skinPath), accountsOpen: false, sheet: null });
        return true;
      } catch (failure) {
        showError(failure);
        return false;
      }
    },
    openSheet(name) {
      // A sheet takes the player's attention: the account list folds rather than wait behind it.
      commit(name === null ? { sheet: null } : { sheet: name, accountsOpen: false });
    },
    closeSheet() {
      if (longJobRuns(data.repair, data.directory, data.updateRun)) return;
      if (data.sheet === "ms") operations.cancelLogin();
      putUpdateOff();
      commit({ sheet: null });
    },
    startLaunch,
    cancelLaunch() {
      service.cancelLaunch().catch(showError);
    },
    toast,
    showError,
    async reloadChangelog() {
      commit({ changelog: { status: "loading" } });
      try {
        const entries: unknown = await service.changelog();
        // A reply that is not a list of entries counts as a failed fetch.
        commit({ changelog: Array.isArray(entries) ? { status: "ready", entries } : { status: "failed" } });
      } catch {
        commit({ changelog: { status: "failed" } });
      }
    },
    startUpdate() {
      commit({ updateRun: { phase: "downloading", percent: 0 } });
      service.startUpdate().catch((failure) => commit({ updateRun: { phase: "failed", message: errorText(t(), failure) } }));
    },
    startCheck() {
      commit({ repair: { ...idleRepair, phase: "checking" }, sheet: "repair-start" });
      service.startCheck().catch(() => commit({ repair: { ...idleRepair, phase: "checkFailed", failure: "busy" } }));
    },
    startRepair() {
      commit({
        repair: { ...data.repair, phase: "repairing", progress: null, result: null, notice: null, cancelling: false },
        sheet: "repair-run",
      });
      service.startRepair().catch((failure) =>
        commit({
          repair: { ...data.repair, phase: "finished", result: refusedRepairResult(failureCode(failure)), cancelling: false },
          sheet: "repair-done",
        }),
      );
    },
    cancelRepair() {
      commit({ repair: { ...data.repair, cancelling: true } });
      service.cancelRepair().catch(showError);
    },
    async planDirectory(target) {
      try {
        acceptPlan(await service.planDirectory(target));
      } catch (failure) {
        showError(failure);
      }
    },
    async pickDirectory() {
      let chosen: string | null;
      try {
        chosen = await service.pickDirectory();
      } catch (failure) {
        showError(failure);
        return;
      }
      if (chosen !== null) await operations.planDirectory(chosen);
    },
    applyDirectory(mode) {
      const plan = data.directoryPlan;
      if (!plan) return;
      commit({ directory: { phase: "moving", label: "dir.stage.preparing", percent: null } });
      service
        .applyDirectory(mode, plan.target)
        .catch((failure) => commit({ directory: { phase: "failed", message: errorText(t(), failure) } }));
    },
    setAction(action) {
      patchConfig({ avatarAction: action });
    },
  };

  value = build();

  /** The preview flag `modal` shows its sheet in a state worth looking at. */
  function seedPreviewSheet(): void {
    const modal = flags.modal;
    if (modal === "updating") {
      commit({ updateRun: { phase: "downloading", percent: 62 } });
    } else if (modal?.startsWith("repair")) {
      commit({ repair: { ...idleRepair, phase: "checking" } });
      service.startCheck().catch(() => commit({ repair: { ...idleRepair, phase: "checkFailed", failure: "busy" } }));
    } else if (modal === "dir" && data.directoryPlan === null) {
      void operations.planDirectory(null);
    }
  }

  function startProbe(): void {
    if (flags.still || readItem(deps.storage, storageKeys.lowSpecSuggested) === "1") return;
    stopProbe = deps.look.fpsProbe((fps) => {
      if (data.config.lowSpec) return;
      writeItem(deps.storage, storageKeys.lowSpecSuggested, "1");
      toast(t()("lowspec.suggest", fps));
    });
  }

  return {
    getSnapshot: () => value,
    subscribe: listeners.add,
    start() {
      if (started || disposed) return;
      started = true;
      service.subscribe(handlers);
      service.pageReady();
      seedPreviewSheet();
      void operations.reloadChangelog();
      startupUpdateCheck();
      deps.look.setLowSpec(data.config.lowSpec);
      startProbe();
      if (data.accounts.storageFailure) warnStorageFailure();
    },
    escape() {
      if (data.sheet !== null) operations.closeSheet();
      else wardrobeEscape?.();
    },
    setWardrobeEscape(handler) {
      wardrobeEscape = handler;
    },
    dispose() {
      disposed = true;
      timers.clearAll();
      stopProbe?.();
    },
  };
}
