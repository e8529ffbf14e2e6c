// The preview service: every member of the page service imitated in memory
// with sample data, plausible delays and simulated event timelines, so the
// page can be worked on in an ordinary browser without the back end.

import { previewCapesView, sampleCapeFrames } from "./preview-capes";
import { previewFlags as defaultFlags, type PreviewFlags } from "./preview-flags";
import { previewPackFiles } from "./preview-packs";
import { repairResult } from "./repair-result";
import { drawCapePicture, previewPicture } from "./preview-pictures";
import {
  previewActivity,
  previewServerStatus,
  previewSession,
  SAMPLE_DIAGNOSTICS_PATH,
  SAMPLE_EMAIL_HINT,
  SAMPLE_GAME_ROOT,
  SAMPLE_MICROSOFT_NAME,
  SAMPLE_OFFLINE_NAME,
  SAMPLE_SECOND_ROOT,
  sampleAnnouncement,
  sampleBackups,
  sampleChangelog,
  sampleCheckReport,
  sampleLibrary,
  sampleLogs,
  samplePacks,
  sampleProfiles,
  sampleServers,
  sampleSettings,
  sampleShots,
  sampleUpdate,
} from "./preview-samples";
import type {
  AccountsView,
  CapeItem,
  CapesView,
  CommandError,
  ConfigEntry,
  ConfigPage,
  EventHandlers,
  Service,
  SkinLibrary,
} from "./types";

export interface PreviewPictures {
  skin: string;
  head: string;
}

type SampleGlobals = { __sampleSkin?: string; __sampleCapes?: Record<string, string> };
const globals = globalThis as SampleGlobals;

const PAGE_SIZE = 6;
const GiB = 1024 * 1024 * 1024;

const now = <T>(value: T): Promise<T> => Promise.resolve(value);
const nothing = (): Promise<null> => Promise.resolve(null);
const refuse = (code: string): Promise<never> => Promise.reject({ code } satisfies CommandError);

/** A promise settled by a timer: resolved with what `make` answers, or rejected with what it throws. */
function after<T>(ms: number, make: () => T): Promise<T> {
  return new Promise((resolve, reject) => {
    setTimeout(() => {
      try {
        resolve(make());
      } catch (failure) {
        reject(failure);
      }
    }, ms);
  });
}

function sampleCapes(): Record<string, string> {
  globals.__sampleCapes ??= {};
  return globals.__sampleCapes;
}

function randomVersion(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function paged(entries: ConfigEntry[], page: number): ConfigPage {
  const totalPages = Math.max(1, Math.ceil(entries.length / PAGE_SIZE));
  return {
    items: entries.slice(page * PAGE_SIZE, (page + 1) * PAGE_SIZE),
    page,
    totalPages,
    total: entries.length,
  };
}

const titleMatches = (entry: ConfigEntry, q: string) => entry.title.toLowerCase().includes(q.toLowerCase());

export function previewCapePicture(key: string): string {
  return sampleCapes()[key] ?? drawCapePicture(key, sampleCapeFrames(key));
}

export function createPreviewService(pictures: PreviewPictures, flags: PreviewFlags = defaultFlags): Service {
  let settings = sampleSettings();
  let accounts: AccountsView = {
    current: SAMPLE_MICROSOFT_NAME,
    accounts: [
      { name: SAMPLE_MICROSOFT_NAME, type: "MICROSOFT", state: "online", skin: globals.__sampleSkin ?? pictures.skin, head: pictures.head },
      { name: SAMPLE_OFFLINE_NAME, type: "OFFLINE", state: "signedOut", skin: null, head: null },
    ],
    storageFailure: false,
  };
  let capesView: CapesView = previewCapesView(flags.capes);
  const skins: Omit<SkinLibrary, "own" | "ownSlim" | "account" | "full"> = { items: [], worn: null };
  let linked = !(flags.tesk === "unlinked" || flags.tesk === "unsupported" || flags.tesk === "siteLinked");
  const library = sampleLibrary();
  const backups = sampleBackups();
  let profiles = sampleProfiles();
  let servers = sampleServers();
  let shots = sampleShots();
  let backdrop: string | null = null;
  let packs = samplePacks();
  const firstPackId = packs[0].id;
  let handlers: EventHandlers | null = null;
  let cancelSiteWindow: (() => void) | null = null;

  // Each simulated event reaches the handlers that are registered when it fires.
  const emit = <K extends keyof EventHandlers>(ms: number, key: K, ...payload: Parameters<EventHandlers[K]>) => {
    setTimeout(() => (handlers?.[key] as ((...args: unknown[]) => void) | undefined)?.(...payload), ms);
  };

  const currentType = () => accounts.accounts.find((entry) => entry.name === accounts.current)?.type ?? null;
  // The gate of the community commands that need a linked Microsoft account.
  const communityGate = (): Promise<never> | null => {
    if (currentType() !== "MICROSOFT") return refuse("community.offline");
    if (!linked) return refuse("community.notLinked");
    return null;
  };

  const skinLibrary = (): SkinLibrary => ({
    items: skins.items.map((entry) => ({ ...entry })),
    worn: skins.worn,
    own: pictures.skin,
    ownSlim: false,
    account: "MICROSOFT",
    full: skins.items.length >= 60,
  });

  const withCapes = (change: (view: CapesView) => CapesView): CapesView => {
    capesView = change(capesView);
    return capesView;
  };
  const capeItem = (key: string): CapeItem | undefined => capesView.items.find((entry) => entry.key === key);
  const libraryRoom = (view: CapesView, used: number): CapesView => {
    if (!view.management) return view;
    const room = used < view.management.limit;
    return { ...view, management: { ...view.management, used, canAdd: room, canUpload: room } };
  };

  // A web-site window that stays open until its time is up or it is cancelled.
  const siteWindow = <T>(ms: number, finish: () => T): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => {
        cancelSiteWindow = null;
        try {
          resolve(finish());
        } catch (failure) {
          reject(failure);
        }
      }, ms);
      cancelSiteWindow = () => {
        clearTimeout(timer);
        cancelSiteWindow = null;
        reject({ code: "bind.siteClosed" } satisfies CommandError);
      };
    });

  return {
    boot: () =>
      now({
        version: "2.0.0",
        launcherBuildChannel: "stable",
        platform: "windows-x64",
        config: { ...settings },
        gameRoot: SAMPLE_GAME_ROOT,
        defaultRoot: SAMPLE_GAME_ROOT,
        rootOverridden: false,
        accounts,
        launch: null,
        logs: sampleLogs(),
        session: flags.session !== null ? previewSession(flags.session) : null,
        updateLater: false,
      }),
    subscribe(given) {
      handlers = given;
    },

    pageReady() {},
    saveConfig(config) {
      settings = { ...config, gameChannel: settings.gameChannel, launcherChannel: settings.launcherChannel };
      return now({ ...settings });
    },
    setGameChannel(channel) {
      settings = { ...settings, gameChannel: channel };
      return now(channel);
    },
    setLauncherChannel(channel) {
      settings = { ...settings, launcherChannel: channel };
      return now(channel);
    },
    resetSettings() {
      settings = { ...settings, gameWindowTitle: "", memoryGb: 2, themeId: 0, glassStrength: 70 };
      return now({ ...settings });
    },
    machine: () => now({ totalMemory: 16 * GiB, recommendedGb: 4 }),
    openUrl(url) {
      window.open(url, "_blank", "noopener");
      return nothing();
    },

    loginMicrosoft: () => new Promise(() => {}),
    cancelLogin: nothing,
    pickSkin: () => now({ path: "skin.png", name: "skin.png" }),
    addOffline(name) {
      accounts = {
        ...accounts,
        current: name,
        accounts: [...accounts.accounts, { name, type: "OFFLINE", state: "signedOut", skin: null, head: null }],
      };
      return now(accounts);
    },
    switchAccount(name) {
      accounts = { ...accounts, current: name };
      return now(accounts);
    },
    removeAccount(name) {
      const rest = accounts.accounts.filter((entry) => entry.name !== name);
      const current = accounts.current === name ? (rest[0]?.name ?? null) : accounts.current;
      accounts = { ...accounts, current, accounts: rest };
      return now(accounts);
    },

    capes: () => now(capesView),
    capeImage: (key) => now(previewCapePicture(key)),
    wearCape: (key) => after(500, () => withCapes((view) => ({ ...view, worn: key, uploaded: null }))),
    uploadCape: (_account, name, pngBase64) =>
      after(700, () => {
        const key = `custom:${crypto.randomUUID()}`;
        sampleCapes()[key] = `data:image/png;base64,${pngBase64}`;
        const added: CapeItem = {
          key,
          group: "custom",
          name,
          version: "1",
          hasImage: true,
          animation: null,
          wearable: true,
          revision: 1,
          canUpload: false,
          blocked: false,
          bytes: Math.floor((pngBase64.length * 3) / 4),
          addedAt: new Date().toISOString(),
          slot: null,
        };
        return withCapes((view) => ({
          ...libraryRoom({ ...view, items: [...view.items, added] }, (view.management?.used ?? 0) + 1),
          uploaded: { key, deduplicated: false },
        }));
      }),
    renameCape: (_account, key, name) =>
      after(300, () =>
        withCapes((view) => ({
          ...view,
          uploaded: null,
          items: view.items.map((entry) =>
            entry.key === key ? { ...entry, name, revision: (entry.revision ?? 0) + 1 } : entry,
          ),
        })),
      ),
    deleteCape: (_account, key) =>
      after(400, () =>
        withCapes((view) => ({
          ...libraryRoom(
            {
              ...view,
              worn: view.worn === key ? "follow" : view.worn,
              items: view.items.filter((entry) => entry.key !== key),
            },
            Math.max(0, (view.management?.used ?? 0) - 1),
          ),
          uploaded: null,
        })),
      ),
    downloadCape: () => after(300, () => true),
    uploadAnimatedCape: (_account, key, pngBase64, frames, delays) =>
      after(700, () => {
        sampleCapes()[key] = `data:image/png;base64,${pngBase64}`;
        const limit = capesView.management?.uploadsLimit ?? 2;
        const slotItem = capeItem(key);
        const used = slotItem?.slot?.uploadsUsed ?? 0;
        return withCapes((view) => ({
          ...view,
          uploaded: { key, deduplicated: false },
          items: view.items.map((entry) =>
            entry.key !== key
              ? entry
              : {
                  ...entry,
                  hasImage: true,
                  wearable: true,
                  version: randomVersion(),
                  revision: (entry.revision ?? 0) + 1,
                  animation: { frames, frameWidth: 64, frameHeight: 32, delays },
                  slot: entry.slot ? { ...entry.slot, uploadsUsed: used + 1 } : entry.slot,
                  canUpload: used + 1 < limit,
                },
          ),
        }));
      }),

    startLaunch() {
      for (let p = 0; p <= 100; p += 5) {
        emit(20 * p, "launch", { type: "check", done: 16 * p, total: 1600, file: "lwjgl-2.9.4-nightly.jar" });
      }
      emit(2200, "launch", { type: "starting" });
      emit(3200, "launch", { type: "running" });
      emit(7000, "launch", { type: "exited", code: 0 });
      emit(7100, "sessionEnded", previewSession(null));
      return nothing();
    },
    cancelLaunch: nothing,
    startCheck() {
      const report = sampleCheckReport();
      for (let s = 0; s <= 1280; s += 160) {
        emit(s / 4, "repair", { type: "scanning", done: s, total: 1280, path: "assets/indexes/1.8.json" });
      }
      emit(400, "repair", { type: "checked", result: report });
      return nothing();
    },
    startRepair() {
      const totalBytes = sampleCheckReport().downloadBytes;
      for (let p = 0; p <= 16; p += 1) {
        emit(120 * p, "repair", {
          type: "progress",
          progress: {
            stage: "repairing",
            doneFiles: p,
            totalFiles: 16,
            doneBytes: Math.round((totalBytes * p) / 16),
            totalBytes,
            path: "",
          },
        });
      }
      emit(2200, "repair", {
        type: "finished",
        result: repairResult({ repaired: 16 }),
      });
      return nothing();
    },
    cancelRepair: nothing,
    diagnostics: () => now(["Tesk Launcher game file report", "launcher=2.0.0 platform=windows-x64"]),
    pickDirectory: () => now(SAMPLE_SECOND_ROOT),
    planDirectory: () =>
      now({
        current: SAMPLE_GAME_ROOT,
        target: SAMPLE_SECOND_ROOT,
        problem: null,
        targetHasGame: false,
        targetEmpty: true,
        sourceEmpty: false,
      }),
    applyDirectory() {
      emit(800, "directory", {
        type: "finished",
        result: { oldRootKept: null, cleanupFailed: false },
        gameRoot: SAMPLE_SECOND_ROOT,
      });
      return nothing();
    },
    cancelDirectory: nothing,
    openGameDir: nothing,
    ackSession: nothing,
    openCrashReport: nothing,

    checkUpdate: () => now(sampleUpdate()),
    startUpdate() {
      for (let p = 0; p <= 100; p += 5) emit(30 * p, "update", { type: "progress", percent: p, done: p, total: 100 });
      emit(3200, "update", { type: "cancelled" });
      return nothing();
    },
    cancelUpdate: nothing,
    updateLater: nothing,
    changelog: () => now(sampleChangelog()),
    exportDiagnostics: () => after(600, () => SAMPLE_DIAGNOSTICS_PATH),
    revealDiagnostics: nothing,

    communityStatus: () =>
      after(300, () => {
        if (currentType() !== "MICROSOFT") return { mode: "offline" as const, capabilities: [], account: null };
        if (!linked) return { mode: "unlinked" as const, capabilities: [], account: null };
        return {
          mode: "linked" as const,
          capabilities: [
            "cape_library_v1",
            "cloud_configs_v1",
            "private_backups_v1",
            "account_manage_v1",
            "favorite_add_v1",
            "activity_v1",
          ],
          account: { emailHint: SAMPLE_EMAIL_HINT, minecraftName: accounts.current, linkedAt: "2025-09-01T10:00:00Z" },
        };
      }),
    communityActivity: () => communityGate() ?? after(400, () => previewActivity()),
    bindBegin: () =>
      after(500, () => ({
        state: flags.tesk === "unsupported" ? ("unsupported" as const) : linked ? ("linked" as const) : ("unlinked" as const),
      })),
    bindCancel: nothing,
    bindSite: (register) =>
      siteWindow(register ? 4000 : 2500, () => {
        if (flags.tesk === "siteLinked") throw { code: "bind.siteAlreadyLinked" } satisfies CommandError;
        linked = true;
        return { linked: true, accountHint: SAMPLE_EMAIL_HINT };
      }),
    bindSiteCancel() {
      cancelSiteWindow?.();
      return nothing();
    },
    bindCodePreview: (code) =>
      after(500, () => {
        if (!/^[A-Za-z0-9]{12}$/.test(code)) throw { code: "bind.linkCodeInvalid" } satisfies CommandError;
        return { accountHint: SAMPLE_EMAIL_HINT, expiresInMs: 60000 };
      }),
    bindCodeConfirm: () =>
      after(500, () => {
        linked = true;
        return { linked: true, accountHint: SAMPLE_EMAIL_HINT };
      }),
    unlinkOnSite: () =>
      siteWindow(3000, () => {
        linked = false;
        return { unlinked: true };
      }),
    onlineCount: () => now(1180 + Math.floor(Math.random() * 121)),
    announcements: () => now({ items: flags.notice ? [sampleAnnouncement()] : [] }),
    announcement: () => now(sampleAnnouncement()),
    announcementImage: () => now(previewPicture("sample-3", 480)),
    configOptions: () => now({ tags: ["bedwars", "duels", "bridge", "skywars", "uhc"], versions: ["8.0", "7.2"] }),
    configLibrary: (q, page, tag) =>
      after(350, () =>
        paged(
          library.filter((entry) => (tag === "" || (entry.tags ?? []).includes(tag)) && titleMatches(entry, q)),
          page,
        ),
      ),
    configFavorites: (q, page) =>
      communityGate() ??
      after(350, () => {
        const favourites = library.filter((entry) => entry.favorited);
        return {
          ...paged(favourites.filter((entry) => titleMatches(entry, q)), page),
          favoriteQuota: { used: favourites.length, limit: 20 },
        };
      }),
    configBackups: (q, page) =>
      communityGate() ??
      after(350, () => ({
        ...paged(backups.filter((entry) => titleMatches(entry, q)), page),
        backupQuota: { used: 2, limit: 20 },
      })),
    configFavorite: (id, on) =>
      communityGate() ??
      after(300, () => {
        const entry = library.find((candidate) => candidate.id === id);
        if (!entry) return null;
        if (entry.favorited !== on) entry.favorites = Math.max(0, (entry.favorites ?? 0) + (on ? 1 : -1));
        entry.favorited = on;
        return { ...entry };
      }),
    localProfiles: () => now(profiles),
    useProfile(id) {
      profiles = profiles.map((entry) => ({ ...entry, active: entry.id === id }));
      return now(profiles);
    },
    installConfig: (kind, _id, title) =>
      after(800, () => {
        profiles = [
          ...profiles.map((entry) => ({ ...entry, active: false })),
          {
            id: crypto.randomUUID(),
            name: title,
            active: true,
            default: false,
            source: kind === "backup" ? ("backup" as const) : ("community" as const),
            server: "",
          },
        ];
        return { name: title, profiles };
      }),
    homeScene: () =>
      now(
        flags.scene
          ? {
              id: "mock-scene",
              revision: 1,
              endsAt: null,
              footX: 0.5,
              footY: 0.8,
              action: "dance",
              caption: "Happy holidays!",
              photo: previewPicture("sample-3", 1600),
            }
          : null,
      ),

    serverList: () => now(servers),
    serverPing: (address) => after(300 + Math.random() * 700, () => previewServerStatus(address)),
    serverAdd(name, address) {
      if (servers.some((entry) => entry.address === address)) return refuse("server.exists");
      servers = [...servers, { name, address, icon: null }];
      return now(servers);
    },
    serverRemove(address) {
      servers = servers.filter((entry) => entry.address !== address);
      return now(servers);
    },
    shotList: () => now(shots),
    shotThumbnail: (path) => after(120, () => previewPicture(path, 360)),
    shotFull: (path) => now(previewPicture(path, 1280)),
    shotReveal: nothing,
    shotFolder: nothing,
    shotDelete(path) {
      shots = shots.filter((entry) => entry.path !== path);
      return nothing();
    },
    backdropImage: () => now(backdrop),
    backdropSet(path) {
      backdrop = previewPicture(path ?? "sample-5", 1600);
      return now(backdrop);
    },
    backdropClear() {
      backdrop = null;
      return nothing();
    },

    skinLibrary: () => after(120, skinLibrary),
    skinAdd(name, pngBase64, slim) {
      const id = `mock-${pngBase64.length}-${pngBase64.slice(-12).replace(/[^A-Za-z0-9]/g, "")}`;
      if (!skins.items.some((entry) => entry.id === id)) {
        skins.items.unshift({
          id,
          name: name === "" ? "Skin" : name,
          slim: slim ?? false,
          addedAt: Date.now(),
          image: `data:image/png;base64,${pngBase64}`,
        });
      }
      return after(120, skinLibrary);
    },
    skinKeepOwn() {
      if (!skins.items.some((entry) => entry.id === "mock-own")) {
        skins.items.unshift({ id: "mock-own", name: SAMPLE_MICROSOFT_NAME, slim: false, addedAt: Date.now(), image: pictures.skin });
      }
      skins.worn = "mock-own";
      return after(120, skinLibrary);
    },
    skinUpdate(id, change) {
      skins.items = skins.items.map((entry) =>
        entry.id !== id
          ? entry
          : {
              ...entry,
              name: change.name ? change.name : entry.name,
              slim: change.slim ?? entry.slim,
            },
      );
      return after(120, skinLibrary);
    },
    skinRemove(id) {
      skins.items = skins.items.filter((entry) => entry.id !== id);
      if (skins.worn === id) skins.worn = null;
      return after(120, skinLibrary);
    },
    skinWear(id) {
      skins.worn = id;
      return after(900, skinLibrary);
    },
    packList: () => after(120, () => packs),
    packUse(pack) {
      packs = packs.map((entry) => ({ ...entry, enabled: entry.id === pack ? 0 : null }));
      return after(120, () => packs);
    },
    packFiles: (pack, paths) => after(120, () => previewPackFiles(pack, paths, firstPackId)),
    openPacksFolder: () => after(120, () => null),
    installPack: (file) =>
      after(700, () => {
        if (!file.name.toLowerCase().endsWith(".zip")) throw { code: "pack.invalid" } satisfies CommandError;
        const kind = file.name.toLowerCase().includes("shader") ? ("shaderPack" as const) : ("resourcePack" as const);
        return { kind, name: file.name };
      }),
  };
}
