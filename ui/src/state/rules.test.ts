import { describe, expect, it } from "vitest";
import type { LaunchEvent, RepairResult } from "../service/types";
import { dockModel } from "./launchView";
import { idleRepair, refusedRepairResult, repairAfterEvent } from "./repairRun";
import { directoryDoneToast, directoryProgress } from "./directoryRun";
import { withDismissed, readDismissed, writeDismissed } from "./storage";
import { withToast } from "./toasts";
import { chooseNotice, mergeNotice, noticeKey } from "./notice";
import { offeredScene, sceneEndDelay } from "./homeScene";
import { startPage } from "./pages";
import { glassAlpha, tintOf } from "./themes";
import { mapStorage } from "./testkit";
import type { TextFunction } from "./texts";

// Keys with their arguments, so the table reads without a language.
const t: TextFunction = (key, ...args) => (args.length ? `${key}(${args.join(",")})` : key);

describe("launch view", () => {
  const cases: Array<[string, LaunchEvent | null, Partial<ReturnType<typeof dockModel>>]> = [
    ["none", null, { state: "idle", title: "launch.ready", sub: "launch.readySub", pct: "", fill: 0, glyph: "check", failed: false }],
    ["check without total", { type: "check", done: 0, total: 0, file: "" }, { state: "check", sub: "launch.checkingManifest", fill: 0, pct: "", glyph: "search" }],
    ["check", { type: "check", done: 1264, total: 1280, file: "1.8.json" }, { state: "check", sub: "launch.checked(1.8.json)", pct: "1,264 / 1,280", fill: (1264 / 1280) * 28 }],
    ["download", { type: "download", percent: 50, file: "a.jar", done: 212, total: 340 }, { state: "download", title: "launch.downloading", sub: "a.jar", pct: "212 / 340", fill: 56, glyph: "download" }],
    ["package download", { type: "package", stage: "download", percent: 50 }, { state: "download", title: "launch.downloadingPackage", pct: "50%", fill: 37, spin: false }],
    ["package extract", { type: "package", stage: "extract", percent: 50 }, { state: "download", title: "launch.extracting", pct: "50%", fill: 87, glyph: "refresh", spin: true }],
    ["starting", { type: "starting" }, { state: "launch", sub: "launch.startingSub", fill: 100, spin: true }],
    ["starting offline", { type: "starting", offline: true }, { state: "launch", sub: "launch.offlineSub" }],
    ["running", { type: "running" }, { state: "run", title: "launch.runningTitle", fill: 0, glyph: "check" }],
    ["exited", { type: "exited", code: 0 }, { state: "idle", title: "launch.ready", failed: false }],
    ["failed", { type: "failed", code: "launch.missingJava", detail: null }, { state: "idle", title: "launch.failed", glyph: "warning", failed: true, fill: 0 }],
  ];
  it.each(cases)("%s", (_name, event, expected) => {
    expect(dockModel(event, t)).toMatchObject(expected);
  });

  it("shows the failure's text with its detail", () => {
    const model = dockModel({ type: "failed", code: "launch.missingFile", detail: "client.jar" }, t);
    expect(model.sub).toBe(t("error.launch.missingFile", "client.jar"));
  });
});

describe("repair transitions", () => {
  const report = { version: "1.8" } as never;
  const finished = (result: Partial<RepairResult>) => ({ type: "finished" as const, result: { ...refusedRepairResult(null), ...result } });

  it("turns only the start sheet into the result sheet when checked", () => {
    expect(repairAfterEvent(idleRepair, "repair-start", { type: "checked", result: report }).sheet).toBe("repair-result");
    expect(repairAfterEvent(idleRepair, "crash", { type: "checked", result: report }).sheet).toBe("crash");
  });

  it("reads a changed plan by what changed", () => {
    const files = repairAfterEvent(idleRepair, "repair-run", finished({ outcome: "planChanged", planChange: "files", latest: report }));
    expect(files).toEqual({ repair: expect.objectContaining({ phase: "checked", check: report, notice: "filesChanged" }), sheet: "repair-result" });
    const other = repairAfterEvent(idleRepair, "repair-run", finished({ outcome: "planChanged", planChange: "version", latest: report }));
    expect(other).toEqual({ repair: { ...idleRepair, notice: "expired" }, sheet: "repair-start" });
  });

  it("keeps the last check unless the result brings a newer one", () => {
    const run = { ...idleRepair, phase: "repairing" as const, check: report, cancelling: true };
    const step = repairAfterEvent(run, "repair-run", finished({ outcome: "success", latest: null }));
    expect(step).toEqual({ repair: expect.objectContaining({ phase: "finished", check: report, cancelling: false }), sheet: "repair-done" });
  });

  it("names the failure of a refused repair", () => {
    expect(refusedRepairResult("repair.failure.gameRunning").failure).toBe("gameRunning");
    expect(refusedRepairResult("launch.busy").failure).toBe("unknown");
    expect(refusedRepairResult(null).failure).toBe("unknown");
  });
});

describe("game-folder transitions", () => {
  it("gives a share only while copying with a known total", () => {
    expect(directoryProgress({ type: "progress", stage: "copying", done: 1, total: 3 })).toEqual({ phase: "moving", label: "dir.stage.copying", percent: 33 });
    expect(directoryProgress({ type: "progress", stage: "copying", done: 0, total: 0 }).percent).toBeNull();
    expect(directoryProgress({ type: "progress", stage: "moving", done: 1, total: 2 }).percent).toBeNull();
  });

  it("names the kept old folder only when its clean-up failed", () => {
    const finished = (cleanupFailed: boolean, oldRootKept: string | null) => ({ type: "finished" as const, gameRoot: "/new", result: { cleanupFailed, oldRootKept } });
    expect(directoryDoneToast(finished(true, "/old"))).toEqual({ key: "dir.oldKept", args: ["/old"] });
    expect(directoryDoneToast(finished(false, "/old")).key).toBe("dir.done");
    expect(directoryDoneToast(finished(true, null)).key).toBe("dir.done");
  });
});

describe("dismissed keys", () => {
  it("keeps the last 200 of 250 and moves a repeated key to the end", () => {
    let list: string[] = [];
    for (let i = 0; i < 250; i++) list = withDismissed(list, `notice:${i}:0`);
    list = withDismissed(list, "notice:100:0");
    expect(list).toHaveLength(200);
    expect(list[0]).toBe("notice:50:0");
    expect(list.at(-1)).toBe("notice:100:0");
    expect(list.filter((key) => key === "notice:100:0")).toHaveLength(1);
    const storage = mapStorage();
    writeDismissed(storage, list);
    expect(readDismissed(storage)).toEqual(list);
  });

  it("reads broken or failing storage as empty", () => {
    expect(readDismissed(mapStorage({ "tesk.dismissed": "{not json" }))).toEqual([]);
    expect(readDismissed(mapStorage({ "tesk.dismissed": '{"a":1}' }))).toEqual([]);
    const throwing = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("denied"); } };
    expect(readDismissed(throwing)).toEqual([]);
    expect(() => writeDismissed(throwing, ["x"])).not.toThrow();
  });
});

describe("small rules", () => {
  it("keeps three toasts, pushing out the oldest", () => {
    let list = withToast([], { id: 1, kind: "info", text: "a" });
    for (const id of [2, 3, 4]) list = withToast(list, { id, kind: "info", text: String(id) });
    expect(list.map((toast) => toast.id)).toEqual([2, 3, 4]);
  });

  it("chooses the first undismissed notice and keeps the list's popup version", () => {
    const items = [{ id: 1, popupVersion: 2 }, { id: 2 }];
    expect(noticeKey(items[1]!)).toBe("notice:2:0");
    expect(chooseNotice(items, ["notice:1:2"])).toBe(items[1]);
    expect(chooseNotice(items, ["notice:1:1"])).toBe(items[0]);
    const full = { id: 1, title: "T", summary: "", body: "", blocks: [], popupVersion: 9 };
    expect(mergeNotice(items[0]!, full)).toMatchObject({ title: "T", popupVersion: 2 });
  });

  it("offers a home scene only before its end", () => {
    const now = 1_000_000;
    const scene = (endsAt: number | null) => ({ id: "s", revision: 1, endsAt, footX: 0, footY: 0, action: "", caption: "", photo: "" });
    expect(offeredScene(scene(now - 1), true, now, -Infinity)).toBeNull();
    expect(offeredScene(scene(null), false, now, -Infinity)).toBeNull();
    expect(offeredScene(scene(now + 40 * 86_400_000), true, now, -Infinity)).not.toBeNull();
    expect(sceneEndDelay(scene(now + 40 * 86_400_000), now)).toBeNull();
    expect(sceneEndDelay(scene(now + 5000), now)).toBe(5000);
  });

  it("starts on the page the preview names, else on home", () => {
    expect([startPage("logs"), startPage(null), startPage(""), startPage("nowhere")]).toEqual(["logs", "home", "home", "home"]);
  });

  it("reads the theme and the glass alpha", () => {
    expect(tintOf(6, null)).toBe("sakura");
    expect(tintOf(9, null)).toBe("dark");
    expect(tintOf(0, "ocean")).toBe("ocean");
    expect(glassAlpha(0)).toBe("0.120");
    expect(glassAlpha(100)).toBe("0.780");
    expect(glassAlpha(200)).toBe("0.950");
  });
});
