// Sample records of the preview service. Every page load starts from these.

import type {
  Announcement,
  ChangeEntry,
  CheckReport,
  CommunityActivity,
  Config,
  ConfigEntry,
  LogLine,
  PackEntry,
  ProfileEntry,
  ServerEntry,
  ServerStatus,
  Session,
  Shot,
  UpdateInfo,
} from "./types";

export const SAMPLE_GAME_ROOT = "C:\\Users\\Player\\AppData\\Roaming\\.tesklauncher";
export const SAMPLE_SECOND_ROOT = "D:\\Games\\TeskLauncher";
export const SAMPLE_MICROSOFT_NAME = "TeskPlayer";
export const SAMPLE_OFFLINE_NAME = "Builder_42";
export const SAMPLE_EMAIL_HINT = "te***@example.com";
export const SAMPLE_DIAGNOSTICS_PATH = "C:\\Users\\Player\\Desktop\\TeskLauncher-diagnostics-20250101-1200.zip";
const SHOT_FOLDER = `${SAMPLE_GAME_ROOT}\\game\\screenshots`;

/** A Park-Miller generator: each call gives the next value in (0, 1). */
export function seededRandom(seed: number): () => number {
  let s = seed;
  return () => {
    s = (s * 16807) % 2147483647;
    return s / 2147483647;
  };
}

export function sampleSettings(): Config {
  return {
    gameWindowTitle: "",
    memoryGb: 4,
    themeId: 0,
    glassStrength: 70,
    language: "zh_cn",
    gameRoot: "",
    gameChannel: "stable",
    launcherChannel: "stable",
    avatarAction: "idle",
    windowWidth: 0,
    windowHeight: 0,
    fullscreen: false,
    jvmArgs: "",
    sceneDaylight: true,
    backdropFootX: 0.625,
    backdropFootY: 0.78,
    lowSpec: false,
    capeAccent: false,
    siteScene: true,
  };
}

export function sampleCheckReport(): CheckReport {
  return {
    version: "7.3.15",
    channel: "stable",
    platform: "windows-x64",
    source: "https://files.example.com/tesk/manifest.json",
    manifestSha256: "5f2b9c0e4d7a1b3c8e6f0a2d4b6c8e0f1a3c5e7a9b1d3f5a7c9e1b3d5f7a9c1e",
    checkedAt: Date.now(),
    total: 1280,
    ok: 1264,
    missing: 12,
    mismatched: 4,
    uncheckable: 0,
    issues: [
      { path: "libraries/org/lwjgl/lwjgl/2.9.4-nightly/lwjgl-2.9.4-nightly.jar", size: 1047168, state: "missing" },
      { path: "assets/indexes/1.8.json", size: 78562, state: "content_mismatch" },
    ],
    receipt: { channel: "stable", version: "7.3.15", status: "present" },
    changesVersion: false,
    downloadFiles: 16,
    downloadBytes: 25795174,
    fullPackage: null,
    estimate: null,
  };
}

export function sampleLogs(): LogLine[] {
  return [
    { cls: "l-info", text: "INFO Tesk Launcher 2.0.0 (stable) on windows-x64" },
    { cls: "l-info", text: "INFO Checking 1280 game files" },
    { cls: "l-warn", text: "WARN 12 files missing, downloading" },
    { cls: "l-info", text: "INFO Downloaded 16 files (24.6 MB)" },
    { cls: "l-cmd", text: "CMD java -Xmx4G -cp *** net.minecraft.client.main.Main --accessToken ***" },
    { cls: "l-out", text: "OUT [Client thread/INFO]: Setting user: TeskPlayer" },
    { cls: "l-out", text: "OUT [Client thread/INFO]: LWJGL Version: 2.9.4" },
    { cls: "l-err", text: "ERR [Sound Library Loader/WARN]: Sound device not ready" },
    { cls: "l-info", text: "INFO Game exited with code 0" },
  ];
}

export function sampleUpdate(): UpdateInfo {
  return {
    latestVersion: "2.0.1",
    platform: "windows-x64",
    required: false,
    downloadUrl: "https://files.example.com/tesk/TeskLauncher-2.0.1-setup.exe",
    sha256: "0c1d2e3f405162738495a6b7c8d9eaf00112233445566778899aabbccddeeff0",
    size: 40054374,
    changelog: ["[ADDED] Animated capes in the wardrobe", "[FIXED] Screenshots open faster", "[FIXED] Sign-in window focus"],
    installer: null,
    currentVersion: "2.0.0",
    channel: "stable",
    currentChannel: "stable",
    installerSize: 40054374,
  };
}

export function sampleChangelog(): ChangeEntry[] {
  return [
    { type: "add", text: "Animated capes with up to 64 frames" },
    { type: "add", text: "Server list with live pings" },
    { type: "fix", text: "The game folder move keeps file times" },
    { type: "add", text: "Resource-pack preview" },
    { type: "fix", text: "Sign-in no longer hangs on a slow network" },
    { type: "fix", text: "Screenshots sort by the time they were taken" },
    { type: "add", text: "Traditional Chinese texts" },
  ];
}

export function sampleAnnouncement(): Announcement {
  return {
    id: "notice-1",
    title: "Winter event",
    summary: "New capes and a holiday map are here.",
    body: "New capes and a holiday map are here. Join the event server until January 7.",
    popupVersion: 1,
    blocks: [
      { type: "paragraph", text: "New capes and a holiday map are here." },
      { type: "heading", level: 2, text: "What's new" },
      { type: "list", style: "unordered", items: ["Three winter capes", "A holiday map", "Double play-time rewards"] },
      { type: "quote", text: "See you on the slopes!" },
      { type: "divider" },
      { type: "paragraph", text: "The event runs until January 7." },
    ],
  };
}

const TAGS = ["bedwars", "duels", "bridge", "skywars", "uhc"];
const LIBRARY_TITLES = [
  "Crisp PvP",
  "Bedwars Essentials",
  "Bridge Pro",
  "Skywars Clean",
  "UHC Classic",
  "Duels Minimal",
  "Low-end Boost",
  "Streamer Setup",
  "Cinematic",
  "Tournament Rules",
];

export function sampleLibrary(): ConfigEntry[] {
  const start = Date.UTC(2025, 10, 30);
  return LIBRARY_TITLES.map((title, index) => {
    const created = new Date(start - index * 3 * 86400000).toISOString();
    const tags = index % 3 === 0 ? [TAGS[index % 5], TAGS[(index + 2) % 5]] : [TAGS[index % 5]];
    return {
      id: `cfg-${index + 1}`,
      title,
      description: `${title}: keys, video settings and HUD layout.`,
      authorName: ["Mira", "Koji", "Lena", "Tao", "Ravi"][index % 5],
      clientVersion: "8.0",
      tags,
      likes: 480 - index * 41,
      favorites: 120 - index * 11,
      favorited: index === 1 || index === 4,
      available: true,
      createdAt: created,
      updatedAt: created,
    };
  });
}

export function sampleBackups(): ConfigEntry[] {
  return [
    {
      id: "backup-1",
      title: "My main setup",
      description: "Backed up before the 8.0 update",
      clientVersion: "8.0",
      updatedAt: "2025-11-20T18:04:00Z",
    },
    {
      id: "backup-2",
      title: "Laptop",
      description: "Lower render distance",
      clientVersion: "7.2",
      updatedAt: "2025-10-02T08:41:00Z",
    },
  ];
}

export function sampleProfiles(): ProfileEntry[] {
  return [
    { id: "profile-community", name: "Bedwars Essentials", active: true, default: false, source: "community", server: "play.example.net" },
    { id: "default", name: "Default", active: false, default: true, source: "local", server: "" },
    { id: "profile-backup", name: "My main setup", active: false, default: false, source: "backup", server: "" },
  ];
}

export function sampleServers(): ServerEntry[] {
  return [
    { name: "Example Network", address: "play.example.net", icon: null },
    { name: "Duels EU", address: "eu.duels.example.org", icon: null },
    { name: "Home server", address: "192.168.1.20:25565", icon: null },
  ];
}

export function sampleShots(): Shot[] {
  const newest = Date.UTC(2025, 11, 20, 20, 0, 0);
  return Array.from({ length: 9 }, (_, n) => ({
    path: `${SHOT_FOLDER}\\sample-${n}.png`,
    name: `sample-${n}.png`,
    takenAt: newest - n * 7 * 3600000,
    bytes: 2400000 - n * 90000,
  }));
}

export function samplePacks(): PackEntry[] {
  return [
    {
      id: "Faithful 1.8.zip",
      description: "§6Faithful §7- the classic look in §a32x",
      format: 1,
      icon: null,
      folder: false,
      bytes: 3145728,
      enabled: 0,
    },
    {
      id: "§bModern Glow.zip",
      description: "§eBright §fUI and §cred §fhearts",
      format: 15,
      icon: null,
      folder: false,
      bytes: 5242880,
      enabled: null,
    },
  ];
}

export function previewSession(kind: string | null): Session {
  if (kind === "crash") {
    return {
      endedAt: Date.now(),
      seconds: 47,
      code: -1,
      server: null,
      shots: [],
      crash: {
        cause: "graphics",
        detail: "org.lwjgl.LWJGLException: Pixel format not accelerated",
        report: `${SAMPLE_GAME_ROOT}\\game\\crash-reports\\crash-2025-12-20_20.01.12-client.txt`,
      },
    };
  }
  return {
    endedAt: Date.now(),
    seconds: 5025,
    code: 0,
    server: "play.example.net",
    shots: sampleShots().slice(0, 4),
    crash: null,
  };
}

const dateText = (date: Date) =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;

/** A year of play, the same on every load. */
export function previewActivity(now: Date = new Date()): CommunityActivity {
  const next = seededRandom(7);
  const days: { date: string; minutes: number }[] = [];
  for (let back = 370; back >= 0; back -= 1) {
    const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
    const weekend = day.getDay() === 0 || day.getDay() === 6;
    if (next() < (weekend ? 0.25 : 0.45)) continue;
    days.push({ date: dateText(day), minutes: Math.round(next() * (weekend ? 300 : 150)) + 10 });
  }
  const hours = Array.from({ length: 24 }, (_, h) =>
    Math.round(Math.max(0, Math.sin(((h - 13) / 24) * 2 * Math.PI) + 0.6) * 900 * (0.6 + next() * 0.6)),
  );
  return {
    today: dateText(now),
    since: "2024-11-01",
    online: false,
    totalMinutes: days.reduce((sum, day) => sum + day.minutes, 0),
    activeDays: days.length,
    days,
    hours,
  };
}

const MOTDS = [
  "§6§lExample Network §r§7[1.8-1.21]\n§aBedwars §7| §bSkywars §7| §dDuels",
  "§b§lDuels EU §r§8- §franked season 4\n§eNew maps every week",
];

export function previewServerStatus(address: string): ServerStatus {
  if (address.startsWith("192.168")) {
    return { online: false, latencyMs: null, players: null, max: null, version: "", motd: "", favicon: null };
  }
  const next = seededRandom(address.length * 97);
  return {
    online: true,
    latencyMs: Math.round(40 + next() * 160),
    players: Math.round(next() * 60000),
    max: 100000,
    version: "Requires MC 1.8 / 1.21",
    motd: MOTDS[Math.floor(next() * MOTDS.length) % MOTDS.length],
    favicon: null,
  };
}
