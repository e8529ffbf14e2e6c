// The web-service extras behind `ExtrasProvider`: community status, players
// online, machine facts, the last game session and its crash sheet, the
// announcement notice, the home backdrop and scene, and the dismissed items.

import type {
  Announcement,
  AnnouncementSummary,
  BindAnswer,
  CommunityStatus,
  HomeScene,
  MachineInfo,
  Service,
  Session,
} from "../service/types";
import type { PreviewFlags } from "../service/preview-flags";
import { accountKey } from "./accounts";
import type { AppValue } from "./appStore";
import { communityWithoutRequest, hasCapability, PLAYERS_ONLINE_MS, unavailableCommunity } from "./community";
import { crashToShow } from "./crash";
import { createGeneration } from "./generation";
import { HOME_SCENE_REFRESH_MS, offeredScene, sceneEndDelay } from "./homeScene";
import { chooseNotice, mergeNotice, NOTICE_DELAY_MS, noticeKey } from "./notice";
import { readDismissed, withDismissed, writeDismissed, type KeyValueStorage } from "./storage";
import { createListeners, createTimerBag, type Observable } from "./store";

export const SESSION_EVENT = "tesk-session";

export interface ExtrasDeps {
  service: Service;
  /** The application state the extras follow (account, language, sheet, page, settings). */
  app: Observable<AppValue>;
  session: Session | null;
  flags: PreviewFlags;
  storage: KeyValueStorage | null;
  /** Where "tesk-session" arrives; the window in the page. */
  events: EventTarget;
  /** Whether the document is hidden; players online are not asked then. */
  hidden: () => boolean;
  /** Where "visibilitychange" arrives (the document); an ask skipped while hidden is made on showing. */
  visibility?: EventTarget;
  now: () => number;
  /** Refreshes the wardrobe's capes after a link; given by the wardrobe state when it exists. */
  reloadCapes?: () => void;
}

export interface ExtrasData {
  community: CommunityStatus | null;
  communityLoading: boolean;
  onlineCount: number | null;
  session: Session | null;
  notice: Announcement | null;
  machine: MachineInfo | null;
  backdrop: string | null;
  /** A screenshot offered as the backdrop while its feet are placed; it becomes the backdrop only when used. */
  backdropCandidate: BackdropCandidate | null;
  dismissed: string[];
}

export interface BackdropCandidate {
  path: string;
  picture: string;
}

export interface ExtrasOperations {
  reloadCommunity(): Promise<void>;
  can(capability: string): boolean;
  linked(result: Partial<BindAnswer> | null): void;
  /** Loads the wardrobe's capes again (after an unlink). */
  reloadCapes(): void;
  dismissSession(): void;
  dismissNotice(): void;
  setBackdrop(path: string | null): Promise<boolean>;
  proposeBackdrop(candidate: BackdropCandidate | null): void;
  clearBackdrop(): Promise<void>;
  hidden(item: string): boolean;
  hide(item: string): void;
}

export interface ExtrasValue extends ExtrasData, ExtrasOperations {
  /** The web site's home scene while it applies, else null. */
  homeScene: HomeScene | null;
}

export interface ExtrasStore extends Observable<ExtrasValue> {
  start(): void;
  dispose(): void;
}

export function createExtrasStore(deps: ExtrasDeps): ExtrasStore {
  const { service, flags } = deps;
  const listeners = createListeners();
  const timers = createTimerBag();
  const backdropGeneration = createGeneration();

  let data: ExtrasData = {
    community: null,
    communityLoading: false,
    onlineCount: null,
    session: deps.session,
    notice: null,
    machine: null,
    backdrop: null,
    backdropCandidate: null,
    dismissed: readDismissed(deps.storage),
  };
  let scene: HomeScene | null = null;
  let lastSceneEnd = Number.NEGATIVE_INFINITY;
  let sceneEndTimer: ReturnType<typeof setTimeout> | null = null;
  let noticeTimer: ReturnType<typeof setTimeout> | null = null;
  let noticeArmedFor: { notice: Announcement; sheet: string | null; shownPage: string } | null = null;
  let lastCrashShown: number | null = null;
  let started = false;
  let disposed = false;
  let unfollowApp: (() => void) | null = null;
  let app = deps.app.getSnapshot();
  let value: ExtrasValue;

  function build(): ExtrasValue {
    return {
      ...data,
      ...operations,
      homeScene: offeredScene(scene, app.config.siteScene, deps.now(), lastSceneEnd),
    };
  }

  function commit(patch: Partial<ExtrasData>): void {
    if (disposed) return;
    data = { ...data, ...patch };
    refresh();
  }

  function refresh(): void {
    value = build();
    followRules();
    listeners.notify();
  }

  function currentKey(): string {
    return accountKey(app.account);
  }

  // ------------------------------------------------------------ sheets that open by themselves

  function followRules(): void {
    if (crashToShow(data.session, lastCrashShown, app.sheet !== null)) {
      lastCrashShown = data.session!.endedAt;
      app.openSheet("crash");
    }
    armNotice();
  }

  /** The notice opens 900 ms after it is known, on the home page with no sheet open; any change restarts the wait. */
  function armNotice(): void {
    const notice = data.notice;
    const ready = notice !== null && app.sheet === null && app.shownPage === "home";
    const same =
      noticeArmedFor !== null &&
      noticeArmedFor.notice === notice &&
      noticeArmedFor.sheet === app.sheet &&
      noticeArmedFor.shownPage === app.shownPage;
    if (ready && same) return;
    timers.clear(noticeTimer);
    noticeTimer = null;
    noticeArmedFor = null;
    if (!ready) return;
    noticeArmedFor = { notice, sheet: app.sheet, shownPage: app.shownPage };
    noticeTimer = timers.timeout(() => {
      noticeTimer = null;
      app.openSheet("notice");
    }, NOTICE_DELAY_MS);
  }

  // ------------------------------------------------------------ loads

  async function reloadCommunity(): Promise<void> {
    const key = currentKey();
    const known = communityWithoutRequest(app.account);
    if (known !== undefined) {
      commit({ community: known, communityLoading: false });
      return;
    }
    commit({ communityLoading: true });
    let status: CommunityStatus;
    try {
      status = await service.communityStatus();
    } catch {
      status = unavailableCommunity;
    }
    if (currentKey() === key) commit({ community: status, communityLoading: false });
  }

  // The window is hidden at start until the page is drawn, and while the game runs: an ask skipped
  // then is made as soon as it shows, not a minute later.
  let onlineMissed = false;
  function askPlayersOnline(): void {
    onlineMissed = deps.hidden();
    if (onlineMissed) return;
    service
      .onlineCount()
      .then((count) => commit({ onlineCount: count }))
      .catch(() => {});
  }

  async function loadNotice(language: AppValue["language"]): Promise<void> {
    let chosen: AnnouncementSummary | null;
    try {
      chosen = chooseNotice((await service.announcements(language)).items, data.dismissed);
    } catch {
      return;
    }
    if (chosen === null || disposed) return;
    let full: Announcement | null = null;
    try {
      full = await service.announcement(chosen.id, language);
    } catch {
      full = null;
    }
    commit({ notice: mergeNotice(chosen, full) });
  }

  function applyScene(next: HomeScene | null): void {
    scene = next;
    timers.clear(sceneEndTimer);
    sceneEndTimer = null;
    const delay = sceneEndDelay(next, deps.now());
    if (delay !== null) {
      sceneEndTimer = timers.timeout(() => {
        sceneEndTimer = null;
        lastSceneEnd = deps.now();
        refresh();
      }, delay);
    }
    refresh();
  }

  function askScene(refreshScene: boolean): void {
    service
      .homeScene(refreshScene)
      .then((next) => {
        if (!disposed) applyScene(next);
      })
      .catch(() => {});
  }

  function loadBackdrop(): void {
    const generation = backdropGeneration.current();
    service
      .backdropImage()
      .then((picture) => {
        if (backdropGeneration.isCurrent(generation)) commit({ backdrop: picture });
      })
      .catch(() => {});
  }

  // ------------------------------------------------------------ following the application state

  function onAppChange(): void {
    const before = app;
    app = deps.app.getSnapshot();
    if (accountKey(before.account) !== accountKey(app.account)) {
      commit({ community: null });
      void reloadCommunity();
    }
    if (before.language !== app.language && !flags.still) void loadNotice(app.language);
    if (before.sheet !== app.sheet || before.shownPage !== app.shownPage || before.config.siteScene !== app.config.siteScene) {
      refresh();
    }
  }

  function onVisibility(): void {
    if (onlineMissed && !deps.hidden()) askPlayersOnline();
  }

  function onSessionEvent(event: Event): void {
    commit({ session: (event as CustomEvent<Session>).detail ?? null });
  }

  function rememberDismissed(key: string): string[] {
    const dismissed = withDismissed(data.dismissed, key);
    writeDismissed(deps.storage, dismissed);
    return dismissed;
  }

  // ------------------------------------------------------------ operations

  const operations: ExtrasOperations = {
    reloadCommunity,
    can: (capability) => hasCapability(data.community, capability),
    linked(result) {
      app.toast(app.t("bind.done", result?.accountHint ?? ""));
      void reloadCommunity();
      deps.reloadCapes?.();
    },
    reloadCapes() {
      deps.reloadCapes?.();
    },
    dismissSession() {
      commit({ session: null });
      service.ackSession().catch(() => {});
    },
    dismissNotice() {
      if (!data.notice) return;
      commit({ dismissed: rememberDismissed(noticeKey(data.notice)), notice: null });
    },
    async setBackdrop(path) {
      try {
        const picture = await service.backdropSet(path);
        if (!picture) return false;
        backdropGeneration.raise();
        commit({ backdrop: picture });
        return true;
      } catch (failure) {
        app.showError(failure);
        return false;
      }
    },
    proposeBackdrop(candidate) {
      commit({ backdropCandidate: candidate });
    },
    async clearBackdrop() {
      try {
        await service.backdropClear();
        backdropGeneration.raise();
        commit({ backdrop: null });
      } catch (failure) {
        app.showError(failure);
      }
    },
    hidden: (item) => data.dismissed.includes(`${currentKey()}|${item}`),
    hide(item) {
      commit({ dismissed: rememberDismissed(`${currentKey()}|${item}`) });
    },
  };

  value = build();

  return {
    getSnapshot: () => value,
    subscribe: listeners.add,
    start() {
      if (started || disposed) return;
      started = true;
      app = deps.app.getSnapshot();
      unfollowApp = deps.app.subscribe(onAppChange);
      deps.events.addEventListener(SESSION_EVENT, onSessionEvent);
      void reloadCommunity();
      if (!flags.still) {
        deps.visibility?.addEventListener("visibilitychange", onVisibility);
        askPlayersOnline();
        timers.interval(askPlayersOnline, PLAYERS_ONLINE_MS);
      }
      // Still mode pops no notice up, but a notice sheet opened from the address needs one to show.
      if (!flags.still || app.sheet === "notice") void loadNotice(app.language);
      service
        .machine()
        .then((machine: MachineInfo) => commit({ machine }))
        .catch(() => {});
      loadBackdrop();
      askScene(false);
      askScene(true);
      timers.interval(() => askScene(true), HOME_SCENE_REFRESH_MS);
      refresh();
    },
    dispose() {
      disposed = true;
      timers.clearAll();
      unfollowApp?.();
      deps.events.removeEventListener(SESSION_EVENT, onSessionEvent);
      deps.visibility?.removeEventListener("visibilitychange", onVisibility);
    },
  };
}
