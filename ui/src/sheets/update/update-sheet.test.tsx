// @vitest-environment happy-dom
import { cleanup, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { UpdateEvent, UpdateInfo } from "../../service/types";
import { fakeService } from "../../state/testkit";
import { byId, openSheetName, renderSheets, type SheetHarness } from "../repair/sheet-testkit";
import { changeLine } from "./change-line";
import { UpdateSheet } from "./index";

afterEach(cleanup);

function info(patch: Partial<UpdateInfo> = {}): UpdateInfo {
  return {
    latestVersion: "2.1.0",
    platform: "windows-x64",
    required: false,
    downloadUrl: "https://files.example.com/setup.exe",
    sha256: "00",
    size: 2048,
    changelog: ["[added]   New skins", "Fixed a crash", "[REMOVED] Old tab"],
    installer: null,
    currentVersion: "2.0.7",
    channel: "beta",
    currentChannel: "stable",
    installerSize: 0,
    ...patch,
  };
}

async function offered(update: UpdateInfo) {
  const fake = fakeService();
  fake.answer("checkUpdate", () => update);
  return renderSheets(<UpdateSheet />, "still&modal=update", fake);
}

const emit = (h: SheetHarness, event: UpdateEvent) => h.step(() => h.fake.handlers().update(event));
const has = (id: string) => document.getElementById(id) !== null;
const button = (id: string) => byId(id) as HTMLButtonElement;
const buttons = () => Array.from(document.querySelectorAll(".sheet-actions button"), (b) => b.id);

describe("update sheet", () => {
  it("shows both versions, the size and the change lines with their badges", async () => {
    await offered(info());
    expect(document.querySelector(".up-head h3")!.textContent).toBe("Version 2.1.0 Beta is ready");
    expect(document.querySelector(".up-head p")!.textContent).toBe("Current: 2.0.7 · download 2.0 KB");
    expect(Array.from(document.querySelectorAll(".up-line"), (line) => line.textContent)).toEqual([
      "NewNew skins",
      "FixFixed a crash",
      "RemovedOld tab",
    ]);
    expect(byId("upNote").textContent).toBe("You can update now or later.");
    expect(buttons()).toEqual(["upLater", "upGo"]);
  });

  it("reads an update without notes and a required one", async () => {
    await offered(info({ changelog: [], required: true, installerSize: 3 * 1024 * 1024 }));
    expect(Array.from(document.querySelectorAll(".up-line"), (line) => line.textContent)).toEqual([
      "No change notes for this version",
    ]);
    expect(document.querySelector(".up-head p")!.textContent).toBe("Current: 2.0.7 · download 3.0 MB");
    expect(byId("upNote").textContent).toBe("This update is required before you can play.");
    expect(has("upLater")).toBe(false);
  });

  it.each([
    { event: { type: "progress", percent: 62.4, done: 62, total: 100 } as UpdateEvent, text: "Downloading…", pct: "62%", cancel: true },
    { event: { type: "verifying" } as UpdateEvent, text: "Verifying…", pct: "100%", cancel: false },
    { event: { type: "restarting" } as UpdateEvent, text: "Restarting…", pct: "100%", cancel: false },
  ])("while busy ($text) it cannot be closed or started again", async ({ event, text, pct, cancel }) => {
    const h = await offered(info());
    await h.step(() => button("upGo").click());
    expect(h.fake.callsOf("startUpdate")).toHaveLength(1);
    await emit(h, event);
    expect(byId("upProg").querySelector(".job-prog-t")!.textContent).toBe(text);
    expect(byId("upPct").textContent).toBe(pct);
    expect((byId("upBar").firstChild as HTMLElement).style.width).toBe(pct);
    expect(has("upNote")).toBe(false);
    expect(buttons()).toEqual(["upCancel", "upGo"]);
    expect(button("upCancel").disabled).toBe(!cancel);
    expect(button("upGo").disabled).toBe(true);
    expect(byId("upGoT").textContent).toBe("Updating…");

    await h.step(() => fireEvent.keyDown(window, { key: "Escape" }));
    await h.step((app) => app.closeSheet());
    expect(openSheetName()).toBe("update");
    if (cancel) {
      await h.step(() => button("upCancel").click());
      expect(h.fake.callsOf("cancelUpdate")).toHaveLength(1);
    }
  });

  it("after a failure offers a retry and the installer, whose link opens outside", async () => {
    const h = await offered(info({ installer: { url: "https://files.example.com/full.exe", sha256: "1", size: 9 } }));
    await h.step(() => button("upGo").click());
    await emit(h, { type: "failed", code: "update.verifyFailed", detail: null });
    expect(byId("upError").classList.contains("bad")).toBe(true);
    expect(has("upProg")).toBe(false);
    expect(byId("upGoT").textContent).toBe("Try again");
    expect(buttons()).toEqual(["upLater", "upInstaller", "upGo"]);

    h.fake.answer("openUrl", () => Promise.reject({ code: "url.notAllowed", detail: null }));
    await h.step(() => button("upInstaller").click());
    expect(h.fake.callsOf("openUrl")).toEqual([["https://files.example.com/full.exe"]]);
    expect(h.app().toasts.map((toast) => toast.kind)).toEqual(["error"]);

    await emit(h, { type: "cancelled" });
    expect(byId("upGoT").textContent).toBe("Update now");
    await h.step(() => button("upLater").click());
    expect(openSheetName()).toBeNull();
  });
});

describe("change lines", () => {
  it.each([
    ["[added]   New skins", "add", "New skins"],
    ["[FIXED]Sign-in", "fix", "Sign-in"],
    ["[Removed] Old tab", "remove", "Old tab"],
    ["Fixed a crash", "fix", "Fixed a crash"],
    ["[add] Short tag", "fix", "[add] Short tag"],
    ["  [ADDED] not at the start", "fix", "  [ADDED] not at the start"],
  ])("%j reads as %s: %j", (line, type, text) => {
    expect(changeLine(line)).toEqual({ type, text });
  });
});
