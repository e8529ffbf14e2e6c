// The player's main road through the page against the real back end and a game
// file host on loopback: adding an offline account, a launch from an empty game
// folder to the running test game and its last session, the launch log; a check
// and repair of a game folder with missing files; and a crash that offers more
// memory. Screenshots of the dock's states and of the sheets go to the
// screenshot folder as road-*.png.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { access, constants, mkdir, readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { WINDOW_SIZE, command, openPage, useEnglish, waitForBoot } from "./lib/commands.mjs";
import { startFileHost } from "./lib/file-host.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { layOutRelease, serveRelease, testGameRelease, writeGameScript } from "./lib/test-game.mjs";
import { recordToasts, toastShown } from "./lib/toasts.mjs";

// A launch from an empty folder copies the whole Java runtime over loopback.
const LAUNCH_LIMIT_MS = 60_000;
// A short game: the session it leaves is measured in seconds (the card's
// rule, a minute or more, is tested where it lives).
const GAME_MS = 3_000;

// Every finished session the page is told of, in window.sessions.
function recordSessions() {
  window.sessions = [];
  window.addEventListener("tesk-session", (event) => window.sessions.push(event.detail));
}

// Every distinct reading of the dock, from the first render on, in
// window.dockReadings; so short states are seen however quickly they pass.
function recordDock() {
  window.dockReadings = [];
  const read = () => {
    const dock = document.querySelector("section.dock");
    if (!dock) return;
    const odometer = dock.querySelector(".dock-pct .odo");
    const reading = {
      state: document.documentElement.dataset.dock ?? "",
      title: dock.querySelector(".dock-title-text")?.textContent ?? "",
      sub: dock.querySelector(".dock-sub")?.textContent ?? "",
      pct: odometer ? (odometer.getAttribute("aria-label") ?? odometer.textContent) : "",
      fill: dock.style.getPropertyValue("--p"),
      failed: dock.classList.contains("failed"),
    };
    const last = window.dockReadings.at(-1);
    if (!last || Object.keys(reading).some((key) => reading[key] !== last[key])) window.dockReadings.push(reading);
  };
  new MutationObserver(read).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

const openRoadPage = (page, origin) =>
  openPage(page, origin, { viewport: WINDOW_SIZE, reducedMotion: true, scripts: [recordDock, recordSessions, recordToasts] });

const readJson = async (file) => JSON.parse(await readFile(file, "utf8"));
const sha256Of = async (file) => createHash("sha256").update(await readFile(file)).digest("hex");
const sheetOf = (page, name) => page.locator(`section.sheet[data-m="${name}"]`);
const lastReading = (page) => page.evaluate(() => window.dockReadings.at(-1));

async function waitForReading(page, matches, what, timeout = LAUNCH_LIMIT_MS) {
  await page.waitForFunction(matches, null, { timeout, polling: 50 }).catch((error) => {
    throw new Error(`the dock never showed ${what}: ${error.message}`);
  });
  return lastReading(page);
}

/** The dock states of the recorded readings, a run of the same state as one. */
function statesOf(readings) {
  return readings.map((reading) => reading.state).filter((state, i, all) => i === 0 || all[i - 1] !== state);
}

export function roadTests({ browser, carrierPath, screenshotDir, testGame }) {
  let release = null;
  const shot = (page, name) => page.screenshot({ path: path.join(screenshotDir, `road-${name}.png`) });

  /** Runs `body({ carrier, host, files })` with a file host serving the test game and a carrier using it. */
  async function withGameHost(body) {
    for (const file of [testGame.jar, path.join(testGame.runtime, "bin", "java")])
      await access(file).catch(() => assert.fail(`no test game at ${file}: build the target tesk_test_game`));
    release ??= await testGameRelease(testGame);
    await mkdir(screenshotDir, { recursive: true });
    const host = await startFileHost();
    try {
      const env = { TESK_GAME_MANIFEST_URL: serveRelease(host, release) };
      await withCarrier(carrierPath, (carrier) => body({ carrier, host, files: release }), { env });
    } finally {
      await host.close();
    }
  }

  test("a new player adds an offline account, plays the game and finds the last session and the log", () =>
    withGameHost(({ carrier, host, files }) =>
      withPage(browser, async (page) => {
        await useEnglish(carrier.origin);
        await writeGameScript(carrier.gameRoot, [
          "out:Hello from the test game",
          "err:a note on standard error",
          "out:java.lang.IllegalStateException: shown, not thrown",
          `sleep:${GAME_MS}`,
          "exit:0",
        ]);
        const commands = [];
        page.on("request", (request) => {
          const { pathname } = new URL(request.url());
          if (pathname.startsWith("/_cmd/")) commands.push(pathname.slice("/_cmd/".length));
        });
        await openRoadPage(page, carrier.origin);

        // The account: refused names never reach the back end.
        await page.locator("#accToggle").click();
        await page.locator(".acc-add").click();
        const add = sheetOf(page, "add");
        await add.waitFor();
        await shot(page, "sheet-add");
        for (const [i, name] of ["ab", "Steve!"].entries()) {
          await page.locator("#nick").fill(name);
          await page.locator("#offlineLogin").click();
          await toastShown(page, "Names need 3 to 16 letters, numbers or underscores", i + 1);
          await page.locator('#nick[aria-invalid="true"]').waitFor();
        }
        assert.ok(!commands.includes("add_offline_account"), `sent: ${commands.join(", ")}`);
        await page.locator("#nick").fill("Steve_01");
        await page.locator("#offlineLogin").click();
        await add.waitFor({ state: "hidden" });
        assert.equal(commands.filter((name) => name === "add_offline_account").length, 1);
        assert.equal(await page.locator(".acc-current .acc-name").textContent(), "Steve_01");
        const stored = await readJson(path.join(carrier.dataRoot, "config", "Account.json"));
        assert.equal(stored["Current Account"], "Steve_01");
        assert.deepEqual(
          stored.Accounts.map((entry) => [entry.Name, entry["Account Type"]]),
          [["Steve_01", "OFFLINE"]],
        );

        // The launch, held at each stage long enough to look at it.
        const total = files.length;
        const lastFile = `/files/${files.at(-1).path}`;
        const manifest = host.hold((wanted) => wanted === "/manifest.json");
        const others = host.hold((wanted) => wanted.startsWith("/files/") && wanted !== lastFile);
        const last = host.hold((wanted) => wanted === lastFile);
        await page.locator(".dock-main").click();
        await manifest.arrived;
        assert.deepEqual(
          await waitForReading(page, () => window.dockReadings.at(-1)?.state === "check", "the check"),
          {
            state: "check",
            title: "Checking game files",
            sub: "Fetching the file list…",
            pct: "",
            fill: "0%",
            failed: false,
          },
        );
        await shot(page, "dock-manifest");
        manifest.release();

        const checked = await waitForReading(page, () => window.dockReadings.at(-1)?.fill === "28%", "a finished check");
        assert.equal(checked.pct, `${total} / ${total}`);
        assert.equal(checked.title, "Checking game files");
        await shot(page, "dock-check");
        await others.arrived;
        others.release();

        await last.arrived;
        const downloading = await waitForReading(
          page,
          () => window.dockReadings.at(-1)?.state === "download",
          "the download",
        );
        assert.equal(downloading.title, "Downloading game files");
        const [done, of] = downloading.pct.split(" / ").map(Number);
        assert.ok(done < total && of === total, `download count ${downloading.pct}`);
        // The held file is a few kB of the release's 46 MB, so the byte share the
        // first download reading shows may already round up to 100 %.
        const fill = parseFloat(downloading.fill);
        assert.ok(fill >= 28 && fill <= 84, `download fill ${downloading.fill}`);
        await shot(page, "dock-download");
        last.release();

        const starting = await waitForReading(page, () => window.dockReadings.at(-1)?.state === "launch", "the start");
        await shot(page, "dock-starting");
        assert.deepEqual(
          starting,
          {
            state: "launch",
            title: "Starting the game",
            sub: "Preparing your session and Java",
            pct: "",
            fill: "100%",
            failed: false,
          },
        );
        const running = await waitForReading(page, () => window.dockReadings.at(-1)?.state === "run", "the game running");
        assert.equal(running.title, "Game running");
        assert.equal(running.fill, "0%");
        assert.equal(await page.locator(".dock-main-title").textContent(), "Game running");
        await shot(page, "dock-running");

        // The launch log while the game runs: the launcher's lines and the game's, by class.
        await page.locator(".dock-logs").click();
        const log = page.locator("#log");
        await log.locator("div", { hasText: "OUT java.lang.IllegalStateException" }).waitFor();
        const rows = await log
          .locator(":scope > div")
          .evaluateAll((all) => all.map((row) => [row.className, row.textContent]));
        const classOf = (start) => rows.find(([, text]) => text.startsWith(start))?.[0];
        assert.equal(classOf("OUT Hello from the test game"), "l-info");
        assert.equal(classOf("ERR a note on standard error"), "l-warn");
        assert.equal(classOf("OUT java.lang.IllegalStateException"), "l-err");
        assert.equal(classOf("CMD "), "l-cmd");
        assert.ok(rows.some(([cls, text]) => cls === "l-info" && text.startsWith("INFO ")), "the launcher's own lines");
        await shot(page, "logs");

        // The game ends by itself; the dock returns to idle and the session is counted in
        // seconds. A game under a minute leaves no last-session card.
        await page.locator('.nav-item[data-page="home"]').click();
        await waitForReading(page, () => window.dockReadings.at(-1)?.state === "idle", "idle again", GAME_MS + 30_000);
        await page.waitForFunction(() => window.sessions.length > 0);
        const [session] = await page.evaluate(() => window.sessions);
        assert.equal(session.code, 0);
        assert.equal(session.crash, null);
        assert.ok(session.seconds >= GAME_MS / 1000 && session.seconds < 60, `played ${session.seconds} s`);
        assert.equal(await page.locator(".session-card").count(), 0);
        await shot(page, "session");

        const readings = await page.evaluate(() => window.dockReadings);
        assert.deepEqual(statesOf(readings), ["idle", "check", "download", "launch", "run", "idle"]);
        assert.ok(!readings.some((reading) => reading.failed), "no failure on the way");
      }),
    ));

  test("a check finds three missing files and the repair puts them back", () =>
    withGameHost(({ carrier, host, files }) =>
      withPage(browser, async (page) => {
        const missing = ["java/bin/java", "java/release", "minecraft/1.8.9.jar"];
        await layOutRelease(carrier.gameRoot, files, missing);
        await useEnglish(carrier.origin);
        await openRoadPage(page, carrier.origin);

        await page.locator('.nav-item[data-page="game"]').click();
        await page.locator("button.row.act", { hasText: "Check & Repair" }).click();
        await sheetOf(page, "repair-start").waitFor();
        await shot(page, "sheet-repair-start");
        await page.locator("#startCheck").click();

        const result = sheetOf(page, "repair-result");
        await result.waitFor({ timeout: LAUNCH_LIMIT_MS });
        const counters = await result.locator(".rep-count").evaluateAll((all) =>
          all.map((tile) => [
            tile.querySelector(".rep-count-l").textContent,
            tile.querySelector(".rep-count-n").textContent,
            tile.classList.contains("warn"),
          ]),
        );
        assert.deepEqual(counters, [
          ["Intact", String(files.length - missing.length), false],
          ["Missing", "3", true],
          ["Damaged", "0", false],
          ["Unreadable", "0", false],
        ]);
        await shot(page, "sheet-repair-result");

        await page.locator("#repFix").click();
        const confirm = sheetOf(page, "repair-confirm");
        await confirm.waitFor();
        assert.match(await confirm.textContent(), /3 files will be replaced/);
        await shot(page, "sheet-repair-confirm");

        const jar = host.hold((wanted) => wanted === "/files/minecraft/1.8.9.jar");
        await page.locator("#repConfirm").click();
        await sheetOf(page, "repair-run").waitFor();
        await jar.arrived;
        assert.match(await page.locator("#repPct").textContent(), /^\d+%$/);
        assert.notEqual(await page.locator("#repT").textContent(), "");
        await shot(page, "sheet-repair-run");
        jar.release();

        const done = sheetOf(page, "repair-done");
        await done.waitFor({ timeout: LAUNCH_LIMIT_MS });
        assert.equal(await page.locator("#repDoneTitle").textContent(), "Repair complete");
        assert.equal(
          await page.locator("#repSummary").textContent(),
          "Repaired 3 · skipped 0 · not tried 0 · issues left 0",
        );
        await shot(page, "sheet-repair-done");
        for (const wanted of missing) {
          const file = path.join(carrier.gameRoot, ...wanted.split("/"));
          assert.equal(await sha256Of(file), files.find((entry) => entry.path === wanted).sha256, wanted);
        }
        await access(path.join(carrier.gameRoot, "java", "bin", "java"), constants.X_OK);
        await page.locator("#repDone").click();
        await done.waitFor({ state: "hidden" });
      }),
    ));

  test("a game that runs out of memory opens the crash sheet once, and its fix raises the memory", () =>
    withGameHost(({ carrier, files }) =>
      withPage(browser, async (page) => {
        await layOutRelease(carrier.gameRoot, files);
        await writeGameScript(carrier.gameRoot, ["err:java.lang.OutOfMemoryError: Java heap space", "exit:1"]);
        await useEnglish(carrier.origin);
        await command(carrier.origin, "add_offline_account", { name: "Steve", skinPath: null });
        const configFile = path.join(carrier.dataRoot, "config", "Config.json");
        const memory = (await readJson(configFile)).memoryGb;
        const recommended = (await command(carrier.origin, "machine")).recommendedGb;
        assert.ok(memory < 8, `the default memory ${memory} GB leaves room for more`);
        const offered = Math.min(8, Math.max(memory + 1, recommended));

        await openRoadPage(page, carrier.origin);
        await page.locator(".dock-main").click();
        const crash = sheetOf(page, "crash");
        await crash.waitFor({ timeout: LAUNCH_LIMIT_MS });
        assert.equal(await crash.locator("h3").textContent(), "Out of memory");
        assert.equal(await crash.locator(".crash-detail").textContent(), "java.lang.OutOfMemoryError: Java heap space");
        await shot(page, "sheet-crash");

        await crash.getByRole("button", { name: `Set memory to ${offered} GB` }).click();
        await crash.waitFor({ state: "hidden" });
        await toastShown(page, `Memory set to ${offered} GB`);
        const saved = async () => (await readJson(configFile)).memoryGb === offered;
        await eventually(saved, 10_000, `memoryGb ${offered} saved`);

        // Closing the sheet dismissed the session, so a new page does not show it again.
        assert.equal((await command(carrier.origin, "boot")).session, null);
        await page.reload();
        await waitForBoot(page);
        assert.equal(await crash.isHidden(), true);
        assert.equal(await lastReading(page).then((reading) => reading.state), "idle");
      }),
    ));
}
