// The shell bridge: the page service inside the launcher's window. Each member
// calls one named command with an argument record of exactly the keys below,
// in this order, and hands the reply or the CommandError record on unchanged.
// No retry, no time limit, no caching.

import type { Transport } from "./transport";
import { EVENT_HANDLER_KEYS, type EventHandlers, type EventName, type Service } from "./types";

/** The "x-name" header value: the name in URI-component percent-encoding. */
export function encodePackName(name: string): string {
  return encodeURIComponent(name);
}

function randomUuid(): string {
  return crypto.randomUUID();
}

export function createShellBridge(transport: Transport, newUuid: () => string = randomUuid): Service {
  const call = <T>(command: string, args: Record<string, unknown> = {}) => transport.invoke<T>(command, args);

  return {
    boot: () => call("boot"),
    subscribe(handlers: EventHandlers) {
      for (const [event, key] of Object.entries(EVENT_HANDLER_KEYS) as [EventName, keyof EventHandlers][]) {
        const handler = handlers[key] as (payload?: unknown) => void;
        if (key === "closeBlocked") transport.listen(event, () => handler());
        else transport.listen(event, (payload) => handler(payload));
      }
    },

    pageReady() {
      call("page_ready").catch(() => {});
    },
    saveConfig: (config) => call("save_config", { config }),
    setGameChannel: (channel) => call("set_game_channel", { channel }),
    setLauncherChannel: (channel) => call("set_launcher_channel", { channel }),
    resetSettings: () => call("reset_settings"),
    machine: () => call("machine"),
    openUrl: (url) => call("open_url", { url }),

    loginMicrosoft: (expected) => call("login_microsoft", { expected }),
    cancelLogin: () => call("cancel_login"),
    pickSkin: () => call("pick_skin"),
    addOffline: (name, skinPath) => call("add_offline_account", { name, skinPath }),
    switchAccount: (name) => call("switch_account", { name }),
    removeAccount: (name) => call("remove_account", { name }),

    capes: (refresh) => call("capes", { refresh }),
    capeImage: (key) => call("cape_image", { key }),
    wearCape: (key) => call("wear_cape", { key }),
    uploadCape: (account, name, pngBase64, requestId) =>
      call("upload_cape", { account, name, pngBase64, requestId }),
    renameCape: (account, key, name, revision) => call("rename_cape", { account, key, name, revision }),
    deleteCape: (account, key, revision) => call("delete_cape", { account, key, revision }),
    downloadCape: (account, key) => call("download_cape", { account, key }),
    uploadAnimatedCape: (account, key, pngBase64, frames, delays, revision, requestId) =>
      call("upload_animated_cape", { account, key, pngBase64, frames, delays, revision, requestId }),

    startLaunch: (server) => call("start_launch", { server: server ?? null }),
    cancelLaunch: () => call("cancel_launch"),
    startCheck: () => call("start_check"),
    startRepair: () => call("start_repair"),
    cancelRepair: () => call("cancel_repair"),
    diagnostics: () => call("repair_diagnostics"),
    pickDirectory: () => call("pick_directory"),
    planDirectory: (target) => call("plan_directory", { target }),
    applyDirectory: (mode, target) => call("apply_directory", { mode, target }),
    cancelDirectory: () => call("cancel_directory"),
    openGameDir: () => call("open_game_dir"),
    ackSession: () => call("ack_session"),
    openCrashReport: () => call("open_crash_report"),

    checkUpdate: () => call("check_update"),
    startUpdate: () => call("start_update"),
    cancelUpdate: () => call("cancel_update"),
    updateLater: () => call("update_later"),
    changelog: () => call("changelog"),
    exportDiagnostics: (page) => call("export_diagnostics", { page }),
    revealDiagnostics: () => call("reveal_diagnostics"),

    communityStatus: () => call("community_status"),
    communityActivity: () => call("community_activity"),
    bindBegin: () => call("bind_begin"),
    bindCancel: () => call("bind_cancel"),
    bindSite: (register) => call("bind_site", { register }),
    bindSiteCancel: () => call("bind_site_cancel"),
    bindCodePreview: (code) => call("bind_code_preview", { code }),
    bindCodeConfirm: () => call("bind_code_confirm"),
    unlinkOnSite: () => call("unlink_site"),
    onlineCount: () => call("online_count"),
    announcements: (language) => call("announcements", { language }),
    announcement: (id, language) => call("announcement", { id, language }),
    announcementImage: (id, image) => call("announcement_image", { id, image }),
    configOptions: () => call("config_options"),
    configLibrary: (q, page, tag, version, sort) => call("config_library", { q, page, tag, version, sort }),
    configFavorites: (q, page) => call("config_favorites", { q, page }),
    configBackups: (q, page) => call("config_backups", { q, page }),
    configFavorite: (id, on) => call("config_favorite", { id, on }),
    localProfiles: () => call("local_profiles"),
    useProfile: (id) => call("use_profile", { id }),
    installConfig: (kind, id, title, activate) =>
      call("install_config", { kind, id, title, activate, fileId: newUuid(), recordId: newUuid() }),
    homeScene: (refresh) => call("home_scene", { refresh }),

    serverList: () => call("server_list"),
    serverPing: (address) => call("server_ping", { address }),
    serverAdd: (name, address) => call("server_add", { name, address }),
    serverRemove: (address) => call("server_remove", { address }),
    shotList: () => call("shot_list"),
    shotThumbnail: (path) => call("shot_thumbnail", { path }),
    shotFull: (path) => call("shot_full", { path }),
    shotReveal: (path) => call("shot_reveal", { path }),
    shotFolder: () => call("shot_folder"),
    shotDelete: (path) => call("shot_delete", { path }),
    backdropImage: () => call("backdrop_image"),
    backdropSet: (path) => call("backdrop_set", { path }),
    backdropClear: () => call("backdrop_clear"),
    skinLibrary: () => call("skin_library"),
    skinAdd: (name, pngBase64, slim) => call("skin_add", { name, pngBase64, slim: slim ?? null }),
    skinKeepOwn: () => call("skin_keep_own"),
    skinUpdate: (id, change) => call("skin_update", { id, name: change.name ?? null, slim: change.slim ?? null }),
    skinRemove: (id) => call("skin_remove", { id }),
    skinWear: (id) => call("skin_wear", { id }),
    packList: () => call("pack_list"),
    packFiles: (pack, paths) => call("pack_files", { pack, paths }),
    packUse: (pack) => call("pack_use", { pack }),
    openPacksFolder: () => call("open_packs_folder"),
    // The file itself is the body, so the browser streams it instead of the
    // page holding a copy of up to 1 GiB.
    installPack: (file) =>
      transport.invoke("install_pack", undefined, {
        headers: { "content-type": "application/octet-stream", "x-name": encodePackName(file.name) },
        body: file,
      }),
  };
}
