import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPreviewService } from "./preview";
import { readPreviewFlags } from "./preview-flags";
import { previewServerStatus, seededRandom } from "./preview-samples";
import type { EventHandlers, Service } from "./types";

const pictures = { skin: "data:image/png;base64,SKIN", head: "data:image/png;base64,HEAD" };

function withEvents(service: Service) {
  const seen: [string, unknown][] = [];
  const record =
    (key: string) =>
    (payload?: unknown) =>
      seen.push([key, payload]);
  service.subscribe({
    launch: record("launch"),
    accounts: record("accounts"),
    repair: record("repair"),
    directory: record("directory"),
    update: record("update"),
    closeBlocked: record("closeBlocked"),
    sessionEnded: record("sessionEnded"),
    leaving: record("leaving"),
  } as EventHandlers);
  return seen;
}

const outcome = (promise: Promise<unknown>) =>
  promise.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );

describe("preview flags", () => {
  it("reads present keys, values and defaults", () => {
    const flags = readPreviewFlags("?still&page=logs&acc=1&tesk=siteLinked&fidget=");
    expect(flags).toMatchObject({ still: true, page: "logs", accountsOpen: true, tesk: "siteLinked", fidgets: "", bored: false });
    expect(readPreviewFlags("")).toMatchObject({ still: false, page: "home", accountsOpen: false, session: null, fidgets: null });
  });
});

describe("preview timelines", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it("runs a whole launch even when it is cancelled", async () => {
    const service = createPreviewService(pictures, readPreviewFlags(""));
    const seen = withEvents(service);
    await expect(service.startLaunch()).resolves.toBeNull();
    await service.cancelLaunch();
    vi.advanceTimersByTime(2000);
    const checks = seen.filter(([, event]) => (event as { type: string }).type === "check");
    expect(checks).toHaveLength(21);
    expect(checks[20][1]).toEqual({ type: "check", done: 1600, total: 1600, file: "lwjgl-2.9.4-nightly.jar" });
    vi.advanceTimersByTime(199);
    expect(seen).toHaveLength(21);
    vi.advanceTimersByTime(1);
    expect(seen.at(-1)).toEqual(["launch", { type: "starting" }]);
    vi.advanceTimersByTime(1000);
    expect(seen.at(-1)).toEqual(["launch", { type: "running" }]);
    vi.advanceTimersByTime(3800);
    expect(seen.at(-1)).toEqual(["launch", { type: "exited", code: 0 }]);
    vi.advanceTimersByTime(100);
    const [key, session] = seen.at(-1) ?? [];
    expect(key).toBe("sessionEnded");
    expect(session).toMatchObject({ seconds: 5025, code: 0, crash: null });
  });

  it("scans then reports the sample check, and repairs 16 files", async () => {
    const service = createPreviewService(pictures, readPreviewFlags(""));
    const seen = withEvents(service);
    await service.startCheck();
    vi.advanceTimersByTime(320);
    expect(seen.map(([, e]) => (e as { done: number }).done)).toEqual([0, 160, 320, 480, 640, 800, 960, 1120, 1280]);
    vi.advanceTimersByTime(80);
    expect(seen.at(-1)?.[1]).toMatchObject({ type: "checked", result: { total: 1280, ok: 1264, downloadFiles: 16 } });

    seen.length = 0;
    await service.startRepair();
    vi.advanceTimersByTime(1920);
    expect(seen).toHaveLength(17);
    expect(seen.at(-1)?.[1]).toMatchObject({ progress: { doneFiles: 16, doneBytes: 25795174, totalBytes: 25795174 } });
    vi.advanceTimersByTime(280);
    expect(seen.at(-1)?.[1]).toMatchObject({ type: "finished", result: { outcome: "success", repaired: 16 } });
  });

  it("moves the game folder and ends the update run cancelled", async () => {
    const service = createPreviewService(pictures, readPreviewFlags(""));
    const seen = withEvents(service);
    await service.applyDirectory("move", "D:\\x");
    vi.advanceTimersByTime(800);
    expect(seen).toEqual([["directory", expect.objectContaining({ type: "finished", gameRoot: "D:\\Games\\TeskLauncher" })]]);
    seen.length = 0;
    await service.startUpdate();
    vi.advanceTimersByTime(3000);
    expect(seen).toHaveLength(21);
    vi.advanceTimersByTime(200);
    expect(seen.at(-1)).toEqual(["update", { type: "cancelled" }]);
  });

  it("answers installPack by the file name after 700 ms", async () => {
    const service = createPreviewService(pictures, readPreviewFlags(""));
    const answers = [
      outcome(service.installPack(new File(["x"], "Glow.ZIP"))),
      outcome(service.installPack(new File(["x"], "BSL Shaders.zip"))),
      outcome(service.installPack(new File(["x"], "pack.rar"))),
    ];
    await vi.advanceTimersByTimeAsync(700);
    expect(await Promise.all(answers)).toEqual([
      { value: { kind: "resourcePack", name: "Glow.ZIP" } },
      { value: { kind: "shaderPack", name: "BSL Shaders.zip" } },
      { error: { code: "pack.invalid" } },
    ]);
  });

  it("links through the site window unless the flags say otherwise, and cancels it", async () => {
    const linked = createPreviewService(pictures, readPreviewFlags("tesk=siteLinked"));
    const refused = outcome(linked.bindSite(false));
    await vi.advanceTimersByTimeAsync(2500);
    expect(await refused).toEqual({ error: { code: "bind.siteAlreadyLinked" } });

    const unsupported = createPreviewService(pictures, readPreviewFlags("tesk=unsupported"));
    const begun = unsupported.bindBegin();
    await vi.advanceTimersByTimeAsync(500);
    expect(await begun).toEqual({ state: "unsupported" });

    const unlinked = createPreviewService(pictures, readPreviewFlags("tesk=unlinked"));
    expect(await outcome(unlinked.communityActivity())).toEqual({ error: { code: "community.notLinked" } });
    const pending = outcome(unlinked.bindSite(true));
    await unlinked.bindSiteCancel();
    expect(await pending).toEqual({ error: { code: "bind.siteClosed" } });
    const done = unlinked.bindSite(true);
    await vi.advanceTimersByTimeAsync(4000);
    expect(await done).toMatchObject({ linked: true });
    const status = unlinked.communityStatus();
    await vi.advanceTimersByTimeAsync(300);
    expect(await status).toMatchObject({ mode: "linked" });
  });
});

describe("preview state", () => {
  it("refuses a server that is listed already", async () => {
    const service = createPreviewService(pictures, readPreviewFlags(""));
    const [first] = await service.serverList();
    expect(await outcome(service.serverAdd("Again", first.address))).toEqual({ error: { code: "server.exists" } });
    const list = await service.serverAdd("New", "new.example.org");
    expect(list.at(-1)).toEqual({ name: "New", address: "new.example.org", icon: null });
  });

  it("keeps the channels on saveConfig and moves the current account on removal", async () => {
    const service = createPreviewService(pictures, readPreviewFlags(""));
    const boot = await service.boot();
    await service.setGameChannel("beta");
    const saved = await service.saveConfig({ ...boot.config, gameChannel: "stable", memoryGb: 6 });
    expect(saved).toMatchObject({ gameChannel: "beta", memoryGb: 6 });
    const view = await service.removeAccount(boot.accounts.current ?? "");
    expect(view.current).toBe(view.accounts[0].name);
    expect(await outcome(service.communityActivity())).toEqual({ error: { code: "community.offline" } });
  });

  it("pages the configuration library by tag and title", async () => {
    vi.useFakeTimers();
    try {
      const service = createPreviewService(pictures, readPreviewFlags(""));
      const all = service.configLibrary("", 1, "", "", "newest");
      const tagged = service.configLibrary("", 0, "uhc", "", "newest");
      const none = service.configLibrary("zzz", 0, "", "", "newest");
      await vi.advanceTimersByTimeAsync(350);
      expect(await all).toMatchObject({ page: 1, totalPages: 2, total: 10 });
      expect((await all).items).toHaveLength(4);
      expect((await tagged).items.every((entry) => entry.tags?.includes("uhc"))).toBe(true);
      expect(await none).toMatchObject({ items: [], totalPages: 1, total: 0 });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("preview samples", () => {
  it("follows the Park-Miller sequence", () => {
    const next = seededRandom(1);
    expect(next()).toBeCloseTo(16807 / 2147483647, 12);
    expect(next()).toBeCloseTo(282475249 / 2147483647, 12);
  });

  it("reports private addresses offline and others with stable numbers", () => {
    expect(previewServerStatus("192.168.1.20:25565")).toMatchObject({ online: false, latencyMs: null, motd: "" });
    const status = previewServerStatus("play.example.net");
    expect(status).toEqual(previewServerStatus("play.example.net"));
    expect(status.online).toBe(true);
    expect(status.max).toBe(100000);
  });
});
