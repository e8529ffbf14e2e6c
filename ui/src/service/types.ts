// The page's whole contract with the back end: the records that commands take
// and answer, the payloads of pushed events, and the `Service` interface that
// both the shell bridge and the preview service implement.

/** Any JSON value, as the back end sends it. */
export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** The failure record of every command and of the failure variants of events. */
export interface CommandError {
  code: string;
  detail?: string | null;
}

// ---------------------------------------------------------------- settings

export type Channel = "stable" | "beta";
export type Language = "" | "zh_cn" | "zh_tw" | "en_us" | "ja_jp";

/** The settings of "Config.json", keys in their stored order. */
export interface Config {
  gameWindowTitle: string;
  memoryGb: number;
  themeId: number;
  glassStrength: number;
  language: Language;
  gameRoot: string;
  gameChannel: Channel;
  launcherChannel: Channel;
  avatarAction: string;
  windowWidth: number;
  windowHeight: number;
  fullscreen: boolean;
  jvmArgs: string;
  sceneDaylight: boolean;
  backdropFootX: number;
  backdropFootY: number;
  lowSpec: boolean;
  capeAccent: boolean;
  siteScene: boolean;
}

export interface MachineInfo {
  totalMemory: number | null;
  recommendedGb: number;
}

/** The reply of `boot`. */
export interface BootInfo {
  version: string;
  launcherBuildChannel: Channel;
  platform: string;
  config: Config;
  gameRoot: string;
  defaultRoot: string;
  rootOverridden: boolean;
  accounts: AccountsView;
  launch: LaunchEvent | null;
  logs: LogLine[];
  session: Session | null;
  /** The player put an optional update off earlier in this run. */
  updateLater: boolean;
}

// ---------------------------------------------------------------- accounts

export type AccountType = "MICROSOFT" | "OFFLINE";
export type AccountState = "signedOut" | "verifying" | "online" | "failed";

export interface AccountEntry {
  name: string;
  type: AccountType;
  state: AccountState;
  skin: string | null;
  head: string | null;
}

export interface AccountsView {
  current: string | null;
  accounts: AccountEntry[];
  storageFailure: boolean;
}

export interface PickedSkin {
  path: string;
  name: string;
}

// ---------------------------------------------------------------- capes

export type CapesMode = "library" | "unbound" | "local" | "unavailable" | "unread";
export type CapeGroup = "basic" | "official" | "granted" | "animated" | "custom" | "builtin";

export interface CapeAnimation {
  frames: number;
  frameWidth: number;
  frameHeight: number;
  delays: number[];
}

export interface CapeSlotInfo {
  active: boolean;
  expiresAt: string | null;
  retainedUntil: string | null;
  periodEndsAt: string | null;
  uploadsUsed: number;
}

export interface CapeItem {
  key: string;
  group: CapeGroup;
  name: string;
  version: string;
  hasImage: boolean;
  animation: CapeAnimation | null;
  wearable: boolean;
  revision: number | null;
  canUpload: boolean;
  blocked: boolean;
  bytes: number | null;
  addedAt: string | null;
  slot: CapeSlotInfo | null;
}

export interface CapeManagement {
  canUpload: boolean;
  canManage: boolean;
  canAdd: boolean;
  overLimit: boolean;
  used: number;
  limit: number;
  animatedEnabled: boolean;
  maxSlots: number;
  uploadsLimit: number;
}

export interface CapeUploaded {
  key: string;
  deduplicated: boolean;
}

export interface CapesView {
  mode: CapesMode;
  worn: string;
  items: CapeItem[];
  management: CapeManagement | null;
  uploaded: CapeUploaded | null;
}

// ---------------------------------------------------------------- launch

export type LogClass = "l-info" | "l-warn" | "l-err" | "l-cmd" | "l-out";

export interface LogLine {
  cls: LogClass | string;
  text: string;
}

export type LaunchEvent =
  | { type: "check"; done: number; total: number; file: string }
  | { type: "download"; percent: number; file: string; done: number; total: number }
  | { type: "package"; stage: "download" | "extract"; percent: number }
  | { type: "starting"; offline?: boolean }
  | { type: "running" }
  | { type: "exited"; code?: number | null }
  | { type: "failed"; code: string; detail?: string | null }
  | { type: "log"; cls: LogClass | string; text: string };

export interface Shot {
  path: string;
  name: string;
  takenAt: number;
  bytes: number;
}

export type CrashCause = "memoryTooHigh" | "outOfMemory" | "graphics" | "corruptFiles" | "javaBroken" | "unknown";

export interface Crash {
  cause: CrashCause;
  detail: string;
  report: string | null;
}

export interface Session {
  endedAt: number;
  seconds: number;
  code: number | null;
  server: string | null;
  shots: Shot[];
  crash: Crash | null;
}

// ---------------------------------------------------------------- check and repair

export type IssueState =
  | "missing"
  | "content_mismatch"
  | "permission_denied"
  | "in_use"
  | "unreadable"
  | "redirected"
  | "not_a_file";

export interface CheckIssue {
  path: string;
  size: number;
  state: IssueState;
}

export interface PackageRef {
  url: string;
  sha256: string;
  size: number;
}

export interface CheckReceipt {
  channel: string;
  version: string;
  status: "present" | "none" | "invalid";
}

export interface CheckReport {
  version: string;
  channel: string;
  platform: string;
  source: string;
  manifestSha256: string;
  checkedAt: number;
  total: number;
  ok: number;
  missing: number;
  mismatched: number;
  uncheckable: number;
  issues: CheckIssue[];
  receipt: CheckReceipt;
  changesVersion: boolean;
  downloadFiles: number;
  downloadBytes: number;
  fullPackage: PackageRef | null;
  estimate: PackageRef | null;
}

export type RepairFailureKind =
  | "betaDenied"
  | "betaUnavailable"
  | "manifestUnavailable"
  | "manifestInvalid"
  | "platformMismatch"
  | "busy"
  | "gameRunning"
  | "gameStateUnknown"
  | "fileInUse"
  | "permissionDenied"
  | "diskFull"
  | "network"
  | "verifyFailed"
  | "unsafePath"
  | "packageInvalid"
  | "unknown";

export interface RepairFailureEntry {
  path: string;
  failure: string;
  detail: string | null;
}

export interface RepairResult {
  outcome: "success" | "partial" | "failed" | "cancelled" | "planChanged";
  planChange: string | null;
  failure: string | null;
  failures?: RepairFailureEntry[];
  repaired: number;
  skipped: number;
  notAttempted: number;
  receiptWritten?: boolean;
  receiptDeferred: boolean;
  latest: CheckReport | null;
  requiredBytes: number;
  availableBytes: number;
}

export type RepairStage =
  | "preparing"
  | "rechecking"
  | "downloadingPackage"
  | "installingPackage"
  | "repairing"
  | "verifying";

export interface RepairProgress {
  stage: RepairStage;
  doneFiles: number;
  totalFiles: number;
  doneBytes: number;
  totalBytes: number;
  path: string;
}

export type RepairEvent =
  | { type: "scanning"; done: number; total: number; path: string }
  | { type: "checked"; result: CheckReport }
  | { type: "checkFailed"; failure: string; detail: string | null }
  | { type: "checkCancelled" }
  | { type: "progress"; progress: RepairProgress }
  | { type: "finished"; result: RepairResult };

// ---------------------------------------------------------------- game folder

export type DirectoryProblem =
  | "sameAsCurrent"
  | "overlapsCurrent"
  | "overlapsLauncher"
  | "notADirectory"
  | "notEmpty";

export interface DirectoryPlan {
  current: string;
  target: string;
  problem: DirectoryProblem | null;
  sourceEmpty: boolean;
  targetEmpty: boolean;
  targetHasGame: boolean;
}

export type DirectoryMode = "move" | "useExisting" | "redownload";

export type DirectoryStage =
  | "preparing"
  | "scanning"
  | "copying"
  | "moving"
  | "switching"
  | "rollingBack"
  | "removingOld";

export type DirectoryEvent =
  | { type: "progress"; stage: DirectoryStage; done: number; total: number }
  | { type: "finished"; result: { oldRootKept: string | null; cleanupFailed: boolean }; gameRoot: string }
  | { type: "failed"; code: string; detail?: string | null };

// ---------------------------------------------------------------- update and diagnostics

export interface UpdateInfo {
  latestVersion: string;
  platform: string;
  required: boolean;
  downloadUrl: string;
  sha256: string;
  size: number;
  changelog: string[];
  installer: PackageRef | null;
  currentVersion: string;
  channel: Channel;
  currentChannel: Channel;
  installerSize: number;
}

export type UpdateEvent =
  | { type: "progress"; percent: number; done: number; total: number }
  | { type: "verifying" }
  | { type: "restarting" }
  | { type: "failed"; code: string; detail?: string | null }
  | { type: "cancelled" };

export interface ChangeEntry {
  type: "add" | "remove" | "fix";
  text: string;
}

// ---------------------------------------------------------------- community

export type CommunityMode = "offline" | "busy" | "unavailable" | "unlinked" | "linked";

export interface CommunityAccount {
  emailHint?: string;
  linkedAt?: string | number | null;
  [key: string]: unknown;
}

export interface CommunityStatus {
  mode: CommunityMode;
  capabilities: string[];
  account: CommunityAccount | null;
}

export interface ActivityDay {
  date: string;
  minutes: number;
}

export interface CommunityActivity {
  today: string;
  since: string;
  online?: boolean;
  totalMinutes: number;
  activeDays: number;
  days: ActivityDay[];
  hours: number[];
  [key: string]: unknown;
}

export interface BindState {
  state: "linked" | "unlinked" | "unsupported";
}

/** The answer of `bind_site`, `bind_code_preview` and `bind_code_confirm`: the page reads `accountHint`. */
export interface BindAnswer {
  accountHint: string;
  [key: string]: unknown;
}

export interface UnlinkAnswer {
  unlinked: boolean;
}

export interface AnnouncementSummary {
  id: string | number;
  popupVersion?: number;
  [key: string]: unknown;
}

export interface AnnouncementList {
  items: AnnouncementSummary[];
  [key: string]: unknown;
}

export type AnnouncementBlock =
  | { type: "paragraph"; text: string }
  | { type: "heading"; level: number; text: string }
  | { type: "list"; style: "ordered" | "unordered" | string; items: string[] }
  | { type: "quote"; text: string }
  | { type: "divider" }
  | { type: "image"; imageId: string; width: number; align: string; alt: string; caption: string };

export interface Announcement {
  id: string | number;
  title: string;
  summary: string;
  body: string;
  popupVersion?: number;
  blocks: AnnouncementBlock[];
  [key: string]: unknown;
}

export interface ConfigOptions {
  tags: string[];
  versions: string[];
}

export type ConfigSort = "newest" | "week" | "likes" | "favorites";

export interface ConfigEntry {
  id: string;
  title: string;
  description: string;
  authorName?: string;
  clientVersion: string;
  tags?: string[];
  likes?: number;
  favorites?: number;
  favorited?: boolean;
  available?: boolean;
  createdAt?: string;
  updatedAt: string;
  [key: string]: unknown;
}

export interface Quota {
  used: number;
  limit: number;
}

export interface ConfigPage {
  items: ConfigEntry[];
  page: number;
  totalPages: number;
  total: number;
  favoriteQuota?: Quota;
  backupQuota?: Quota;
}

export type ProfileSource = "local" | "community" | "backup";

export interface ProfileEntry {
  id: string;
  name: string;
  active: boolean;
  default: boolean;
  source: ProfileSource;
  server: string;
}

export type InstallKind = "library" | "favorite" | "backup";

export interface InstalledConfig {
  name: string;
  profiles: ProfileEntry[];
}

export interface HomeScene {
  id: string;
  revision: number;
  endsAt: number | null;
  footX: number;
  footY: number;
  action: string;
  caption: string;
  photoType?: string;
  photo: string;
}

// ---------------------------------------------------------------- local content

export interface ServerEntry {
  name: string;
  address: string;
  icon: string | null;
}

export interface ServerStatus {
  online: boolean;
  latencyMs: number | null;
  players: number | null;
  max: number | null;
  version: string;
  motd: string;
  favicon: string | null;
}

export interface SkinEntry {
  id: string;
  name: string;
  slim: boolean;
  addedAt: number;
  image: string;
}

export interface SkinLibrary {
  items: SkinEntry[];
  worn: string | null;
  own: string | null;
  ownSlim: boolean;
  account: AccountType | null;
  full: boolean;
}

/** The change `skinUpdate` makes: a part left out stays as it is. */
export interface SkinChange {
  name?: string;
  slim?: boolean;
}

export interface PackEntry {
  id: string;
  description: string;
  format: number | null;
  icon: string | null;
  folder: boolean;
  bytes: number;
  enabled: number | null;
}

export interface PackFile {
  path: string;
  data: string;
  fromPack: boolean;
}

export interface PackFiles {
  game: boolean;
  files: PackFile[];
}

export interface InstalledPack {
  kind: "resourcePack" | "shaderPack";
  name: string;
}

// ---------------------------------------------------------------- events

/** The handlers `subscribe` registers, one per pushed event. */
export interface EventHandlers {
  launch: (event: LaunchEvent) => void;
  accounts: (view: AccountsView) => void;
  repair: (event: RepairEvent) => void;
  directory: (event: DirectoryEvent) => void;
  update: (event: UpdateEvent) => void;
  closeBlocked: () => void;
  sessionEnded: (session: Session) => void;
  leaving: (leaving: boolean) => void;
}

/** The back end's event names and the handler key each one reaches. */
export const EVENT_HANDLER_KEYS = {
  "launch-event": "launch",
  "accounts-changed": "accounts",
  "repair-event": "repair",
  "directory-event": "directory",
  "update-event": "update",
  "close-blocked": "closeBlocked",
  "session-ended": "sessionEnded",
  "window-leaving": "leaving",
} as const satisfies Record<string, keyof EventHandlers>;

export type EventName = keyof typeof EVENT_HANDLER_KEYS;

// ---------------------------------------------------------------- the service

/** The start-up pictures made before the first render. */
export interface PageAssets {
  photo: HTMLImageElement;
  defaultSkin: string;
  defaultHead: string;
}

/**
 * The page's back-end interface. Every command member returns a promise of the
 * command's reply and rejects with the plain `CommandError` record; `pageReady`
 * returns nothing.
 */
export interface Service {
  boot(): Promise<BootInfo>;
  subscribe(handlers: EventHandlers): void;

  // start-up and settings
  pageReady(): void;
  saveConfig(config: Config): Promise<Config>;
  setGameChannel(channel: Channel): Promise<Channel>;
  setLauncherChannel(channel: Channel): Promise<Channel>;
  resetSettings(): Promise<Config>;
  machine(): Promise<MachineInfo>;
  openUrl(url: string): Promise<null>;

  // accounts
  loginMicrosoft(expected: string | null): Promise<AccountsView>;
  cancelLogin(): Promise<null>;
  pickSkin(): Promise<PickedSkin | null>;
  addOffline(name: string, skinPath: string | null): Promise<AccountsView>;
  switchAccount(name: string): Promise<AccountsView>;
  removeAccount(name: string): Promise<AccountsView>;

  // capes
  capes(refresh: boolean): Promise<CapesView>;
  capeImage(key: string): Promise<string | null>;
  wearCape(key: string): Promise<CapesView>;
  uploadCape(account: string, name: string, pngBase64: string, requestId: string): Promise<CapesView>;
  renameCape(account: string, key: string, name: string, revision: number | null): Promise<CapesView>;
  deleteCape(account: string, key: string, revision: number | null): Promise<CapesView>;
  downloadCape(account: string, key: string): Promise<boolean>;
  uploadAnimatedCape(
    account: string,
    key: string,
    pngBase64: string,
    frames: number,
    delays: number[],
    revision: number | null,
    requestId: string,
  ): Promise<CapesView>;

  // launch, game files and game folder
  startLaunch(server?: string | null): Promise<null>;
  cancelLaunch(): Promise<null>;
  startCheck(): Promise<null>;
  startRepair(): Promise<null>;
  cancelRepair(): Promise<null>;
  diagnostics(): Promise<string[]>;
  pickDirectory(): Promise<string | null>;
  planDirectory(target: string | null): Promise<DirectoryPlan>;
  applyDirectory(mode: DirectoryMode, target: string): Promise<null>;
  cancelDirectory(): Promise<null>;
  openGameDir(): Promise<null>;
  ackSession(): Promise<null>;
  openCrashReport(): Promise<null>;

  // launcher update and diagnostics
  checkUpdate(): Promise<UpdateInfo | null>;
  startUpdate(): Promise<null>;
  cancelUpdate(): Promise<null>;
  /** Puts an optional update off for the rest of this run. */
  updateLater(): Promise<null>;
  changelog(): Promise<ChangeEntry[]>;
  exportDiagnostics(page: Record<string, Json>): Promise<string | null>;
  revealDiagnostics(): Promise<null>;

  // community, shared configurations and home scene
  communityStatus(): Promise<CommunityStatus>;
  communityActivity(): Promise<CommunityActivity>;
  bindBegin(): Promise<BindState>;
  bindCancel(): Promise<null>;
  bindSite(register: boolean): Promise<BindAnswer>;
  bindSiteCancel(): Promise<null>;
  bindCodePreview(code: string): Promise<BindAnswer>;
  bindCodeConfirm(): Promise<BindAnswer>;
  unlinkOnSite(): Promise<UnlinkAnswer>;
  onlineCount(): Promise<number>;
  announcements(language: Language): Promise<AnnouncementList>;
  announcement(id: string | number, language: Language): Promise<Announcement>;
  announcementImage(id: string | number, image: string): Promise<string>;
  configOptions(): Promise<ConfigOptions>;
  configLibrary(q: string, page: number, tag: string, version: string, sort: ConfigSort): Promise<ConfigPage>;
  configFavorites(q: string, page: number): Promise<ConfigPage>;
  configBackups(q: string, page: number): Promise<ConfigPage>;
  configFavorite(id: string, on: boolean): Promise<unknown>;
  localProfiles(): Promise<ProfileEntry[]>;
  useProfile(id: string): Promise<ProfileEntry[]>;
  installConfig(kind: InstallKind, id: string, title: string, activate: boolean): Promise<InstalledConfig>;
  homeScene(refresh: boolean): Promise<HomeScene | null>;

  // local content
  serverList(): Promise<ServerEntry[]>;
  serverPing(address: string): Promise<ServerStatus>;
  serverAdd(name: string, address: string): Promise<ServerEntry[]>;
  serverRemove(address: string): Promise<ServerEntry[]>;
  shotList(): Promise<Shot[]>;
  shotThumbnail(path: string): Promise<string>;
  shotFull(path: string): Promise<string>;
  shotReveal(path: string): Promise<null>;
  shotFolder(): Promise<null>;
  shotDelete(path: string): Promise<null>;
  backdropImage(): Promise<string | null>;
  backdropSet(path: string | null): Promise<string | null>;
  backdropClear(): Promise<null>;
  skinLibrary(): Promise<SkinLibrary>;
  skinAdd(name: string, pngBase64: string, slim?: boolean | null): Promise<SkinLibrary>;
  skinKeepOwn(): Promise<SkinLibrary>;
  skinUpdate(id: string, change: SkinChange): Promise<SkinLibrary>;
  skinRemove(id: string): Promise<SkinLibrary>;
  skinWear(id: string): Promise<SkinLibrary>;
  packList(): Promise<PackEntry[]>;
  packFiles(pack: string | null, paths: string[]): Promise<PackFiles>;
  packUse(pack: string | null): Promise<PackEntry[]>;
  openPacksFolder(): Promise<null>;
  installPack(file: File): Promise<InstalledPack>;
}
