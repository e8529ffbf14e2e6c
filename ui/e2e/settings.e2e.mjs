// The settings pages in Chromium. Against the back end: every control of the
// game, look and language pages ends up in "Config.json" on disk, and a reset
// keeps the language, the game folder and the channels. On the preview
// service: every sheet opened from the address, and the four settings pages,
// saved as screenshots a person can look through.

import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { BOOT_LIMIT_MS, WINDOW_SIZE, command, waitForBoot } from "./lib/commands.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { markAsShellPage } from "./lib/shell-page.mjs";
import { recordToasts, toastShown } from "./lib/toasts.mjs";

// The page saves 300 ms after the last change; the file is polled for well past that.
const SAVE_LIMIT_MS = 10_000;

/** The settings file as the back end last wrote it, or null while there is none (or it is being replaced). */
async function savedConfig(carrier) {
  try {
    return JSON.parse(await readFile(path.join(carrier.dataRoot, "config", "Config.json"), "utf8"));
  } catch {
    return null;
  }
}

/** Polls the settings file until it holds exactly `expected`. */
async function fileHolds(carrier, expected, what) {
  const deadline = Date.now() + SAVE_LIMIT_MS;
  let last = null;
  while (Date.now() <= deadline) {
    last = await savedConfig(carrier);
    try {
      assert.deepEqual(last, expected);
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  assert.deepEqual(last, expected, `Config.json after ${what}`);
}

/** Opens a settings page as the shell's page; the `page` flag is read in every mode. */
async function openSettingsPage(page, origin, name) {
  await page.goto(`${origin}/?page=${name}`);
  await waitForBoot(page);
  await page.locator(`section.view[data-v="${name}"] .settings-page`).first().waitFor({ timeout: BOOT_LIMIT_MS });
}

const textField = (label) => (page) => page.getByRole("textbox", { name: label, exact: true });

function typeInto(label, text, { commit = true } = {}) {
  return async (page) => {
    const field = textField(label)(page);
    await field.fill(text);
    if (commit) await field.press("Enter");
  };
}
const flip = (label) => (page) => page.getByRole("switch", { name: label, exact: true }).click();
const press = (label, key) => (page) => page.getByRole("slider", { name: label, exact: true }).press(key);
const click = (locate) => (page) => locate(page).click();

// The page's texts are English: the settings are seeded with "en_us" first. Each
// step runs after the ones above it, from the defaults of a fresh back end.
const CONTROLS = [
  ["game", "the window title", typeInto("Window title", "Night run", { commit: false }), { gameWindowTitle: "Night run" }],
  ["game", "width 1280 with no height", typeInto("Width", "1280"), { windowWidth: 1280, windowHeight: 720 }],
  ["game", "the default size button", click((page) => page.getByRole("button", { name: "Default size" })), { windowWidth: 0, windowHeight: 0 }],
  ["game", "height 900 with no width", typeInto("Height", "900"), { windowWidth: 1600, windowHeight: 900 }],
  ["game", "an emptied width", typeInto("Width", ""), { windowWidth: 0, windowHeight: 0 }],
  ["game", "the fullscreen switch", flip("Fullscreen"), { fullscreen: true }],
  ["game", "the memory slider", press("Memory for the game", "ArrowRight"), { memoryGb: 3 }],
  ["game", "the beta game builds switch", flip("Beta game builds"), { gameChannel: "beta" }],
  ["game", "the Java arguments", typeInto("Advanced", "-Xss2m -XX:+UseG1GC"), { jvmArgs: "-Xss2m -XX:+UseG1GC" }],
  ["look", "the ocean theme", click((page) => page.locator('.th[data-theme="ocean"]')), { themeId: 5 }],
  ["look", "the cape accent switch", flip("Accent from cape"), { capeAccent: true }],
  ["look", "the glass slider", press("Glass strength", "ArrowLeft"), { glassStrength: 60 }],
  ["look", "the daylight switch", flip("Follow the time of day"), { sceneDaylight: false }],
  ["look", "the web site scene switch", flip("Scene from Tesk"), { siteScene: false }],
  ["look", "the low-spec switch", flip("Low-spec mode"), { lowSpec: true }],
  ["lang", "the Japanese row", click((page) => page.locator('button.lang:has([lang="ja-JP"])')), { language: "ja_jp" }],
];

export function settingsTests({ browser, pageServer, carrierPath, screenshotDir }) {
  test("each settings control reaches Config.json, and a reset keeps language, game folder and channels", () =>
    withCarrier(
      carrierPath,
      (carrier) =>
        withPage(browser, async (page) => {
          await page.setViewportSize(WINDOW_SIZE);
          await page.emulateMedia({ reducedMotion: "reduce" });
          await page.addInitScript(markAsShellPage);
          await page.addInitScript(recordToasts);

          // A game folder of the player's own, set through the back end, which a reset must keep.
          const gameRoot = path.join(carrier.root, "own-game");
          await command(carrier.origin, "apply_directory", { mode: "redownload", target: gameRoot });
          // The change runs in the background; the settings hold the folder once it ended.
          let defaults = null;
          await eventually(
            async () => {
              ({ config: defaults } = await command(carrier.origin, "boot"));
              return defaults.gameRoot === gameRoot;
            },
            SAVE_LIMIT_MS,
            "the game folder change",
          );
          let expected = { ...defaults, language: "en_us" };
          assert.deepEqual(await command(carrier.origin, "save_config", { config: expected }), expected);
          await fileHolds(carrier, expected, "seeding");

          let shown = null;
          for (const [pageName, what, act, change] of CONTROLS) {
            if (pageName !== shown) {
              await openSettingsPage(page, carrier.origin, pageName);
              shown = pageName;
            }
            await act(page);
            expected = { ...expected, ...change };
            await fileHolds(carrier, expected, what);
          }
          assert.equal(await page.locator('button.lang:has([lang="ja-JP"])').getAttribute("aria-pressed"), "true");

          // The launcher's channel lives on the about page, whose switch also asks
          // for an update; it is set on the back end directly.
          assert.equal(await command(carrier.origin, "set_launcher_channel", { channel: "beta" }), "beta");
          expected = { ...expected, launcherChannel: "beta" };
          await fileHolds(carrier, expected, "the launcher channel");

          await openSettingsPage(page, carrier.origin, "game");
          await page.locator(".row.act.danger").click();
          const kept = { language: "ja_jp", gameRoot, gameChannel: "beta", launcherChannel: "beta" };
          await fileHolds(carrier, { ...defaults, ...kept }, "the reset");
          // The page follows the answered settings at once; the kept language is Japanese.
          await toastShown(page, "設定をリセットしました");
          const gamePage = page.locator('section.view[data-v="game"]');
          assert.equal(await gamePage.getByRole("slider").getAttribute("aria-valuenow"), String(defaults.memoryGb));
          assert.deepEqual(
            await gamePage.getByRole("switch").evaluateAll((all) => all.map((element) => element.getAttribute("aria-checked"))),
            ["false", "true"],
            "fullscreen off again, the beta game builds kept",
          );
        }),
      // Not set from outside: the game folder is the player's setting.
      { env: { TESK_GAME_ROOT: "" } },
    ));

  test("every sheet and settings page on the preview service, as screenshots", async () => {
    await mkdir(screenshotDir, { recursive: true });
    for (const [name, shows, query, settleMs] of SHEETS) {
      await withPage(browser, async (page) => {
        await openPreview(page, `?modal=${name}&still${query}`, settleMs);
        const cards = page.locator("section.sheet:not([hidden])");
        await cards.first().waitFor({ timeout: BOOT_LIMIT_MS });
        assert.deepEqual(await cards.evaluateAll((all) => all.map((card) => card.dataset.m)), [shows], `?modal=${name}`);
        assert.ok((await cards.first().locator(".sheet-body > *").count()) > 0, `the ${name} sheet has content`);
        await page.screenshot({ path: path.join(screenshotDir, `sheet-${name}.png`) });
      });
    }
    for (const name of ["game", "look", "lang", "about"]) {
      await withPage(browser, async (page) => {
        await openPreview(page, `?page=${name}&still`, SETTLE_MS);
        await page.locator(`section.view[data-v="${name}"] .settings-page`).first().waitFor({ timeout: BOOT_LIMIT_MS });
        await page.screenshot({ path: path.join(screenshotDir, `page-${name}.png`) });
      });
    }
  });

  /**
   * Opens the preview with its clock stopped, then lets `settleMs` of page time
   * pass, so the preview service's timed answers have arrived (or not) the same
   * way on every run.
   */
  async function openPreview(page, query, settleMs) {
    await page.setViewportSize(WINDOW_SIZE);
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.goto(`${pageServer.origin}/${query}`);
    await page.clock.runFor(settleMs);
    await waitForBoot(page);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
  }
}

// Page time each preview is given before it is looked at: past the preview
// service's longest answer that the sheets wait for (the link start, 500 ms;
// the files check, 400 ms).
const SETTLE_MS = 1_000;
// The files check of a repair sheet opened from the address, caught halfway.
const HALF_CHECK_MS = 200;

// Sheet name in the address, the sheet shown, what else the address needs for
// the sheet to have something to show, and the page time given.
const SHEETS = [
  ["add", "add", "", SETTLE_MS],
  ["ms", "ms", "", SETTLE_MS],
  // An account not linked yet, so the sheet shows its form.
  ["bind", "bind", "&tesk=unlinked", SETTLE_MS],
  ["crash", "crash", "&session=crash", SETTLE_MS],
  ["notice", "notice", "&notice", SETTLE_MS],
  ["backdrop", "backdrop", "", SETTLE_MS],
  ["dir", "dir", "", SETTLE_MS],
  // The check it starts ends in "repair-result", as a real one would.
  ["repair-start", "repair-start", "", HALF_CHECK_MS],
  ["repair-result", "repair-result", "", SETTLE_MS],
  ["repair-files", "repair-files", "", SETTLE_MS],
  ["repair-diag", "repair-diag", "", SETTLE_MS],
  ["repair-confirm", "repair-confirm", "", SETTLE_MS],
  ["repair-run", "repair-run", "", SETTLE_MS],
  ["repair-done", "repair-done", "", SETTLE_MS],
  ["update", "update", "", SETTLE_MS],
  ["updating", "update", "", SETTLE_MS],
];
