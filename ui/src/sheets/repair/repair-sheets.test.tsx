// @vitest-environment happy-dom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { RepairEvent } from "../../service/types";
import { deferred, fakeService } from "../../state/testkit";
import { countUpAt } from "./count-up";
import {
  RepairConfirmSheet,
  RepairDiagSheet,
  RepairDoneSheet,
  RepairFilesSheet,
  RepairResultSheet,
  RepairRunSheet,
  RepairStartSheet,
} from "./index";
import { byId, openSheetName, renderSheets, report, result, type SheetHarness } from "./sheet-testkit";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const allSheets = (
  <>
    <RepairStartSheet />
    <RepairResultSheet />
    <RepairConfirmSheet />
    <RepairRunSheet />
    <RepairDoneSheet />
    <RepairFilesSheet />
    <RepairDiagSheet />
  </>
);

/** What an element reads, without the icon glyphs. */
function words(element: Element | null): string | null {
  if (!element) return null;
  const copy = element.cloneNode(true) as Element;
  copy.querySelectorAll(".ic").forEach((icon) => icon.remove());
  return copy.textContent;
}
const text = (id: string) => words(byId(id));
const has = (id: string) => document.getElementById(id) !== null;
const emit = (h: SheetHarness, event: RepairEvent) => h.step(() => h.fake.handlers().repair(event));
const click = (h: SheetHarness, id: string) => h.step(() => byId(id).click());
/** What the matching elements of the open sheet read. */
const shown = (selector: string) => {
  const scoped = selector.split(",").map((part) => `section.sheet:not([hidden]) ${part.trim()}`);
  return Array.from(document.querySelectorAll(scoped.join(", ")), (element) => words(element));
};
const visibleTexts = () => shown(".sheet-body p, .sheet-body .sheet-info");

/** A check that ran and answered `checked` with the report. */
async function checked(patch: Parameters<typeof report>[0] = {}) {
  const h = await renderSheets(allSheets);
  await h.step((app) => app.startCheck());
  await emit(h, { type: "checked", result: report(patch) });
  return h;
}

describe("check sheet", () => {
  it("shows the scan, then the refusal, the cancellation and the expiry, each in its own words", async () => {
    const h = await renderSheets(allSheets);
    await h.step((app) => app.startCheck());
    expect(openSheetName()).toBe("repair-start");
    expect(text("scanT")).toBe("Fetching the file list…");
    expect(byId("scanProg").querySelector(".job-bar")).toBeNull();

    await emit(h, { type: "scanning", done: 320, total: 1280, path: "a" });
    expect(text("scanT")).toBe("Checked 320 of 1,280 files");
    expect(byId("scanProg").querySelector(".job-prog-pct")?.textContent).toBe("25%");
    expect(has("startCheck")).toBe(false);

    await click(h, "scanCancel");
    expect(h.fake.callsOf("cancelRepair")).toHaveLength(1);

    await emit(h, { type: "checkCancelled" });
    expect(visibleTexts()).toContain("The check was cancelled.");
    expect(has("scanProg")).toBe(false);

    h.fake.answer("startCheck", () => Promise.reject({ code: "repair.failure.busy", detail: null }));
    await click(h, "startCheck");
    expect(text("checkError")).toBe("Another launcher task is using this game folder. Wait for it to finish, then try again.");
    expect(visibleTexts()).not.toContain("Compare every game file with the official list and fix what is missing or damaged.");

    await emit(h, { type: "checkFailed", failure: "noSuchWord", detail: null });
    expect(text("checkError")).toMatch(/^Something went wrong/);
  });

  it("returns to the start with the expiry notice when the plan changed under the repair", async () => {
    const h = await checked();
    await h.step((app) => app.startRepair());
    await emit(h, { type: "finished", result: result({ outcome: "planChanged", planChange: "manifest" }) });
    expect(openSheetName()).toBe("repair-start");
    expect(visibleTexts()).toContain("The check result is out of date. Please check again.");
  });
});

describe("check result sheet", () => {
  it.each([
    {
      name: "damaged files with single downloads",
      patch: {},
      notes: ["About 24.6 MB to download across 16 files (resuming may need less)."],
      fix: true,
      warn: [false, true, true, false],
    },
    {
      name: "the full package",
      patch: { fullPackage: { url: "u", sha256: "s", size: 1 } },
      notes: ["The full game package will be downloaded, about 24.6 MB."],
      fix: true,
      warn: [false, true, true, false],
    },
    {
      name: "only unreadable files",
      patch: { ok: 1277, missing: 0, mismatched: 0, uncheckable: 3 },
      notes: ["3 files could not be read. Close the game and other programs, then check again."],
      fix: false,
      warn: [false, false, false, true],
    },
    {
      name: "a healthy folder",
      patch: { ok: 1280, missing: 0, mismatched: 0, uncheckable: 0, issues: [] },
      notes: ["All game files are intact."],
      fix: false,
      warn: [false, false, false, false],
    },
  ])("$name", async ({ patch, notes, fix, warn }) => {
    await checked(patch);
    expect(openSheetName()).toBe("repair-result");
    expect(shown(".rep-note")).toEqual(notes);
    expect(has("repHealthy")).toBe(notes[0] === "All game files are intact.");
    expect(has("repFix")).toBe(fix);
    expect(Array.from(document.querySelectorAll(".rep-count"), (count) => count.classList.contains("warn"))).toEqual(warn);
  });

  it("counts with grouping and tells where the check came from", async () => {
    await checked();
    expect(Array.from(document.querySelectorAll(".rep-count-n"), (n) => n.textContent)).toEqual(["1,264", "12", "4", "0"]);
    const meta = Array.from(document.querySelectorAll(".rep-meta span"), (line) => line.textContent);
    expect(meta.slice(0, 2)).toEqual([
      "Manifest 7.3.15 (stable) · Windows x64 · https://files.example.com/manifest.json",
      "Installed 7.3.14 (stable)",
    ]);
    expect(meta[2]).toMatch(/^Checked at \d{2}:\d{2}:\d{2}/);
  });

  it.each([
    [{ status: "none" as const, version: "", channel: "" }, "No install record"],
    [{ status: "invalid" as const, version: "", channel: "" }, "The install record is damaged"],
    [{ status: "present" as const, version: "", channel: "beta" }, "Installed ? (beta)"],
  ])("reads the install record %o as %s", async (receipt, line) => {
    await checked({ receipt, version: "", platform: "linux-x64" });
    const meta = Array.from(document.querySelectorAll(".rep-meta span"), (span) => span.textContent);
    expect(meta[0]).toBe("Manifest ? (stable) · Linux x64 · https://files.example.com/manifest.json");
    expect(meta[1]).toBe(line);
  });

  it("leads on to the confirmation, which names the version change and starts the repair", async () => {
    const h = await checked({ changesVersion: true });
    await click(h, "repFix");
    expect(openSheetName()).toBe("repair-confirm");
    expect(shown(".rep-head h3")[0]).toBe("16 files will be replaced");
    expect(visibleTexts()).toContain("The game moves from version 7.3.14 to 7.3.15");
    await click(h, "repConfirm");
    expect(h.fake.callsOf("startRepair")).toHaveLength(1);
    expect(openSheetName()).toBe("repair-run");
  });
});

describe("repair running", () => {
  it.each([
    { name: "before any progress", progress: null, text: "Preparing…", pct: "0%", size: null },
    {
      name: "repairing without a byte total falls back to files",
      progress: { stage: "repairing" as const, doneFiles: 3, totalFiles: 4, doneBytes: 0, totalBytes: 0, path: "" },
      text: "Repairing files…",
      pct: "75%",
      size: null,
    },
    {
      name: "the package download counts bytes",
      progress: { stage: "downloadingPackage" as const, doneFiles: 0, totalFiles: 1, doneBytes: 512 * 1024, totalBytes: 2048 * 1024, path: "" },
      text: "Downloading the full package…",
      pct: "25%",
      size: "512.0 KB of 2.0 MB",
    },
    {
      name: "verifying counts files even with bytes",
      progress: { stage: "verifying" as const, doneFiles: 1, totalFiles: 8, doneBytes: 5, totalBytes: 10, path: "" },
      text: "Verifying…",
      pct: "13%",
      size: null,
    },
  ])("$name", async ({ progress, text: stage, pct, size }) => {
    const h = await checked();
    await h.step((app) => app.startRepair());
    if (progress) await emit(h, { type: "progress", progress });
    expect(text("repT")).toBe(stage);
    expect(text("repPct")).toBe(pct);
    expect((byId("repBar").firstChild as HTMLElement).style.width).toBe(pct);
    expect(has("repSize") ? text("repSize") : null).toBe(size);
  });

  it("cannot be closed while it runs, and cancelling is pressed once", async () => {
    const h = await checked();
    await h.step((app) => app.startRepair());
    const run = document.querySelector('section[data-m="repair-run"]')!;
    expect(run.querySelector(".sheet-x")).toBeNull();

    await h.step(() => fireEvent.keyDown(window, { key: "Escape" }));
    await h.step((app) => app.closeSheet());
    expect(openSheetName()).toBe("repair-run");

    await click(h, "repCancel");
    expect(h.fake.callsOf("cancelRepair")).toHaveLength(1);
    expect(text("repCancel")).toBe("Cancelling…");
    expect((byId("repCancel") as HTMLButtonElement).disabled).toBe(true);

    await emit(h, { type: "finished", result: result({ outcome: "cancelled", repaired: 2, notAttempted: 14 }) });
    expect(openSheetName()).toBe("repair-done");
    await h.step(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(openSheetName()).toBeNull();
  });
});

describe("repair finished", () => {
  it.each([
    {
      name: "success with a deferred record",
      result: result({ receiptDeferred: true }),
      title: "Repair complete",
      sub: "All game files are intact again.",
      notes: ["The install record will be written at the next launch."],
      done: "Done",
    },
    {
      name: "partial by the network",
      result: result({ outcome: "partial", failure: "network", repaired: 10, skipped: 1, notAttempted: 5, latest: report() }),
      title: "Partly repaired",
      sub: "The download failed. Check your network and try again. What was downloaded is kept.",
      notes: [],
      done: "Close",
    },
    {
      name: "out of disk space",
      result: result({ outcome: "failed", failure: "diskFull", requiredBytes: 3 * 1024 ** 3, availableBytes: 1024 ** 3 }),
      title: "Repair failed",
      sub: "Not enough disk space.",
      notes: ["Needs 3.0 GB, only 1.0 GB free"],
      done: "Close",
    },
    {
      name: "cancelled",
      result: result({ outcome: "cancelled" }),
      title: "Repair cancelled",
      sub: "Files already repaired are kept.",
      notes: [],
      done: "Close",
    },
  ])("$name", async ({ result: finished, title, sub, notes, done }) => {
    const h = await checked();
    await h.step((app) => app.startRepair());
    await emit(h, { type: "finished", result: finished });
    expect(text("repDoneTitle")).toBe(title);
    expect(shown(".rep-head p")[0]).toBe(sub);
    expect(shown(".sheet-note")).toEqual(notes);
    expect(text("repDone")).toBe(done);
    expect(has("repAgain")).toBe(finished.outcome !== "success");
  });

  it("sums up what happened and tries again by repairing a known report, else by checking", async () => {
    const h = await checked();
    await h.step((app) => app.startRepair());
    await emit(h, {
      type: "finished",
      result: result({ outcome: "partial", failure: "network", repaired: 1200, skipped: 1, notAttempted: 5, latest: report() }),
    });
    expect(text("repSummary")).toBe("Repaired 1,200 · skipped 1 · not tried 5 · issues left 2");
    await click(h, "repAgain");
    expect(h.fake.callsOf("startRepair")).toHaveLength(2);
    expect(h.fake.callsOf("startCheck")).toHaveLength(1);

    h.fake.answer("startRepair", () => Promise.reject({ code: "repair.failure.gameRunning", detail: null }));
    await click(h, "repConfirm");
    expect(openSheetName()).toBe("repair-done");
    expect(shown(".rep-head p")[0]).toBe("The game is running. Close it and try again.");
    expect(text("repSummary")).toBe("Repaired 0 · skipped 0 · not tried 0 · issues left 0");
    await click(h, "repAgain");
    expect(h.fake.callsOf("startCheck")).toHaveLength(2);
  });
});

describe("problem files and diagnostics", () => {
  it("lists the problem files and goes back to the sheet the phase calls for", async () => {
    const h = await checked();
    await click(h, "repFiles");
    expect(openSheetName()).toBe("repair-files");
    expect(Array.from(document.querySelectorAll(".rep-file"), (row) => row.textContent)).toEqual([
      "libraries/lwjgl.jarMissing",
      "assets/indexes/1.8.jsonContent differs",
    ]);
    expect(document.querySelector(".rep-file-path")?.getAttribute("title")).toBe("libraries/lwjgl.jar");
    await h.step(() => screen.getByRole("button", { name: "Back" }).click());
    expect(openSheetName()).toBe("repair-result");

    await h.step((app) => app.startRepair());
    await emit(h, { type: "finished", result: result({ latest: report({ issues: [] }) }) });
    await h.step((app) => app.openSheet("repair-files"));
    expect(Array.from(document.querySelectorAll(".rep-file"), (row) => row.textContent)).toEqual(["No problem files"]);
    await h.step(() => screen.getByRole("button", { name: "Back" }).click());
    expect(openSheetName()).toBe("repair-done");
  });

  it("asks for the lines each time it opens, keeps them when a request fails, and copies them", async () => {
    vi.useFakeTimers();
    const fake = fakeService();
    const answers = [deferred<string[]>(), deferred<string[]>()];
    let asked = 0;
    fake.answer("diagnostics", () => answers[asked++].promise);
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (value: string) => void written.push(value) },
    });
    const h = await renderSheets(allSheets, "still", fake);
    await h.step((app) => app.startCheck());
    await emit(h, { type: "checkFailed", failure: "network", detail: null });

    await h.step((app) => app.openSheet("repair-diag"));
    await h.step(() => answers[0].resolve(["report", "launcher=2.0.7"]));
    expect(text("diagText")).toBe("report\nlauncher=2.0.7");

    await click(h, "diagCopy");
    expect(written).toEqual(["report\nlauncher=2.0.7"]);
    expect(text("diagCopy")).toBe("Copied");
    await act(async () => void vi.advanceTimersByTime(1400));
    expect(text("diagCopy")).toBe("Copy");

    await h.step(() => screen.getByRole("button", { name: "Back" }).click());
    expect(openSheetName()).toBe("repair-start");
    await h.step((app) => app.openSheet("repair-diag"));
    expect(asked).toBe(2);
    await h.step(() => answers[1].reject({ code: "unknown", detail: null }));
    expect(text("diagText")).toBe("report\nlauncher=2.0.7");
  });
});

describe("count-up", () => {
  it.each([
    [1264, 0, 0],
    [1264, 350, 1106],
    [1264, 700, 1264],
    [1264, 9000, 1264],
    [3, 100, 1],
  ])("%i after %i ms reads %i", (value, elapsed, shown) => {
    expect(countUpAt(value, elapsed)).toBe(shown);
  });
});
