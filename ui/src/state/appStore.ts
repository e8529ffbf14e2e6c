// The application state behind `AppProvider`: what the back end reports and
// what the page decides, the operations on it and the handling of the pushed
// events. It is plain TypeScript so that tests drive it without React. The
// fields and `commit` live here; each job's operations and events are a slice
// in app/, combined below.

import type { Config, EventHandlers, LaunchEvent } from "../service/types";
import { createAccountSlice } from "./app/account-slice";
import { createFolderSlice } from "./app/folder-slice";
import { createLaunchSlice } from "./app/launch-slice";
import { createNavigationSlice } from "./app/navigation-slice";
import { createRepairSlice } from "./app/repair-slice";
import { createSettingsSlice } from "./app/settings-slice";
import { createToastSlice } from "./app/toast-slice";
import type { AppData, AppDeps, AppOperations, AppStore, AppValue, AppView, Language, SliceContext, StoreCore } from "./app/types";
import { createUpdateSlice } from "./app/update-slice";
import { currentAccount, otherAccounts } from "./accounts";
import { idleDirectory } from "./directoryRun";
import { dockModel, previewLaunchEvent, type DockModel } from "./launchView";
import { idleRepair } from "./repairRun";
import { startPage } from "./pages";
import { previewSheet } from "./sheets";
import { createListeners, createTimerBag } from "./store";
import { makeText, shownLanguage, type TextFunction } from "./texts";
import { tintOf } from "./themes";
import { idleUpdate } from "./updateRun";

export type { AppData, AppDeps, AppOperations, AppStore, AppValue, AppView, ChangelogState, Language } from "./app/types";
export { SETTINGS_SAVE_MS } from "./app/settings-slice";
export { PAGE_SWITCH_MS } from "./app/navigation-slice";

export function createAppStore(deps: AppDeps): AppStore {
  const { service, boot, flags } = deps;
  const still = deps.reducedMotion || flags.still;
  const listeners = createListeners();
  const timers = createTimerBag();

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

  function buildView(): AppView {
    const language = languageOf(data.config);
    const t = textOf(language);
    const { logs: _logs, ...fields } = data;
    return {
      ...fields,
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

  let view: AppView;
  let value: AppValue;

  function build(): void {
    view = buildView();
    value = { ...view, logs: data.logs };
  }

  function commit(patch: Partial<AppData>): void {
    if (disposed) return;
    const before = data;
    data = { ...data, ...patch };
    // A batch of log lines leaves the rest of the value as it was, so that
    // only the log's readers draw again.
    if (Object.keys(patch).every((key) => key === "logs")) value = { ...view, logs: data.logs };
    else build();
    react(before, data);
    listeners.notify();
  }

  /** What follows from a change, across the slices. */
  function react(before: AppData, after: AppData): void {
    if (before.config.lowSpec !== after.config.lowSpec) deps.look.setLowSpec(after.config.lowSpec);
    if (before.sheet !== after.sheet) navigation.followSheetClass(after.sheet);
    if (!before.accounts.storageFailure && after.accounts.storageFailure) accounts.warnStorageFailure();
    if (before.accounts.current !== after.accounts.current) update.recheckForAccount();
  }

  const core: StoreCore = {
    deps,
    service,
    flags,
    still,
    timers,
    data: () => data,
    value: () => value,
    started: () => started,
    commit,
    t: () => textOf(languageOf(data.config)),
  };
  const ctx: SliceContext = { ...core, ...createToastSlice(core) };
  const settings = createSettingsSlice(ctx);
  const update = createUpdateSlice(ctx, settings.adoptSetting);
  const accounts = createAccountSlice(ctx);
  const navigation = createNavigationSlice(core, {
    cancelLogin: accounts.operations.cancelLogin,
    putUpdateOff: update.putOff,
  });
  const launch = createLaunchSlice(ctx);
  const repair = createRepairSlice(ctx);
  const folder = createFolderSlice(ctx);

  const operations: AppOperations = {
    ...navigation.operations,
    ...settings.operations,
    ...update.operations,
    ...accounts.operations,
    ...launch.operations,
    ...repair.operations,
    ...folder.operations,
    toast: ctx.toast,
    showError: ctx.showError,
  };

  const handlers: EventHandlers = {
    ...launch.handlers,
    ...accounts.handlers,
    ...repair.handlers,
    ...folder.handlers,
    ...update.handlers,
    closeBlocked() {
      ctx.toast(ctx.t()("window.closeBlocked"));
    },
    sessionEnded(session) {
      deps.events.dispatchEvent(new CustomEvent("tesk-session", { detail: session }));
    },
    leaving(leaving) {
      commit({ leaving: leaving === true && !still });
    },
  };

  build();

  /** The preview flag `modal` shows its sheet in a state worth looking at. */
  function seedPreviewSheet(): void {
    const modal = flags.modal;
    if (modal === "updating") {
      commit({ updateRun: { phase: "downloading", percent: 62 } });
    } else if (modal?.startsWith("repair")) {
      repair.check();
    } else if (modal === "dir" && data.directoryPlan === null) {
      void operations.planDirectory(null);
    }
  }

  return {
    getSnapshot: () => value,
    getView: () => view,
    subscribe: listeners.add,
    start() {
      if (started || disposed) return;
      started = true;
      service.subscribe(handlers);
      service.pageReady();
      seedPreviewSheet();
      void operations.reloadChangelog();
      update.startupCheck();
      deps.look.setLowSpec(data.config.lowSpec);
      settings.startProbe();
      if (data.accounts.storageFailure) accounts.warnStorageFailure();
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
      settings.dispose();
    },
  };
}
