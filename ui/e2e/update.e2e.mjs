// The launcher update, the changelog and the diagnostics export in Chromium
// against the carrier: a loopback update host answers the real check, the
// changelog page lists that host's entries, and an export goes through the
// carrier's save dialog and ends in the file manager's log.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { BOOT_LIMIT_MS, WINDOW_SIZE, openPage, useEnglish, waitForBoot } from "./lib/commands.mjs";
import { startFileHost } from "./lib/file-host.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";

const INSTALLER = "#!/bin/sh\nexit 0\n";

function releaseManifest(host, { required }) {
  return {
    latestVersion: "2.0.8",
    required,
    downloadUrl: "https://files.example.net/TeskLauncher-2.0.8.zip",
    sha256: "a".repeat(64),
    size: 4096,
    changelog: ["[ADDED] A faster start", "[FIXED] The tray menu keeps its place", "[REMOVED] The old log viewer"],
    installer: {
      url: `${host.origin}/installer`,
      sha256: createHash("sha256").update(INSTALLER).digest("hex"),
      size: INSTALLER.length,
    },
    platform: "linux-x64",
  };
}

const openUpdatePage = (page, origin, query = "") => openPage(page, origin, { query, viewport: WINDOW_SIZE, reducedMotion: true });

export function updateTests({ browser, carrierPath, screenshotDir }) {
  const shot = (page, name) => page.screenshot({ path: path.join(screenshotDir, `update-${name}.png`) });

  async function withUpdateHost(body, { required = true, args = [], env = {} } = {}) {
    await mkdir(screenshotDir, { recursive: true });
    const host = await startFileHost();
    try {
      host.serveJson("/latest.json", releaseManifest(host, { required }));
      host.serveJson("/changelog.json", {
        changelogs: [
          { type: 0, text: "  The update sheet checks the real channel  " },
          { type: 1, text: "Diagnostics no longer fail on two crash logs of one name" },
          { type: 2, text: "The old changelog window" },
          { type: 0, text: "   " },
        ],
      });
      const serviceEnv = {
        TESK_UPDATE_URL: `${host.origin}/latest.json`,
        TESK_CHANGELOG_URL: `${host.origin}/changelog.json`,
        ...env,
      };
      await withCarrier(carrierPath, (carrier) => body({ carrier, host }), { env: serviceEnv, args });
    } finally {
      await host.close();
    }
  }

  test("the start-up check offers a required update without a later button, and a build that is not installed says so", () =>
    withUpdateHost(({ carrier, host }) =>
      withPage(browser, async (page) => {
        await useEnglish(carrier.origin);
        await openUpdatePage(page, carrier.origin);
        const sheet = page.locator('section.sheet[data-m="update"]');
        await sheet.waitFor({ timeout: BOOT_LIMIT_MS });
        await sheet.getByText("2.0.8").first().waitFor();
        await sheet.locator("#upNote.required").waitFor();
        assert.equal(await sheet.locator("#upLater").count(), 0, "a required update has no later button");
        for (const line of ["A faster start", "The tray menu keeps its place", "The old log viewer"])
          await sheet.getByText(line).waitFor();
        assert.ok(host.requested().includes("/latest.json"));
        await shot(page, "sheet-required");

        await sheet.locator("#upGo").click();
        await sheet.locator("#upError", { hasText: "Development builds cannot update themselves" }).waitFor();
        await shot(page, "sheet-not-installed");
        assert.ok(!host.requested().includes("/installer"), "nothing is downloaded for a build that cannot update");
      }),
    ));

  test("an optional update put off waits for the rest of the run, and the changelog page shows the host's entries with their badges", () =>
    withUpdateHost(
      ({ carrier }) =>
        withPage(browser, async (page) => {
          await useEnglish(carrier.origin);
          await openUpdatePage(page, carrier.origin);
          const sheet = page.locator('section.sheet[data-m="update"]');
          await sheet.locator("#upLater").click();
          await sheet.waitFor({ state: "hidden" });

          // The page starts again, as after a game or back from the tray: it checks again
          // and finds the same optional update, but the player already said later.
          const checked = page.waitForResponse((response) => response.url().endsWith("/_cmd/check_update"));
          await page.goto(`${carrier.origin}/?page=changelog`);
          await waitForBoot(page);
          assert.equal((await (await checked).json()).latestVersion, "2.0.8");
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          assert.equal(await sheet.isVisible(), false, "the update put off is not offered again");
          // The shot waits for the scrim to fade out behind the leaving sheet.
          await page.waitForFunction(() => getComputedStyle(document.querySelector("#scrim")).opacity === "0");
          const rows = page.locator('section.view[data-v="changelog"] .row.entry');
          await rows.nth(2).waitFor({ timeout: BOOT_LIMIT_MS });
          assert.equal(await rows.count(), 3);
          const read = await rows.evaluateAll((all) =>
            all.map((row) => [row.querySelector(".type").className, row.querySelector(".entry-text").textContent]),
          );
          assert.deepEqual(read, [
            ["type add", "The update sheet checks the real channel"],
            ["type fix", "Diagnostics no longer fail on two crash logs of one name"],
            ["type remove", "The old changelog window"],
          ]);
          await shot(page, "changelog");
        }),
      { required: false },
    ));

  test("the about page's channel switch asks the beta channel, which needs a Microsoft account, and back on stable the update shows", () =>
    withUpdateHost(
      ({ carrier, host }) =>
        withPage(browser, async (page) => {
          await useEnglish(carrier.origin);
          // The stable host has no usable manifest yet: the beta step's refusal is answered first.
          host.serveJson("/latest.json", null);
          await openUpdatePage(page, carrier.origin, "?page=about");
          const sheet = page.locator('section.sheet[data-m="update"]');

          const beta = page.getByRole("switch", { name: "Beta launcher builds", exact: true });
          await beta.click();
          await page.locator(".toast", { hasText: "This account does not have launcher beta access" }).waitFor();
          assert.equal(await beta.getAttribute("aria-checked"), "true");
          const saved = JSON.parse(await readFile(path.join(carrier.dataRoot, "config", "Config.json"), "utf8"));
          assert.equal(saved.launcherChannel, "beta");
          await shot(page, "about-beta-denied");

          host.serveJson("/latest.json", releaseManifest(host, { required: false }));
          await beta.click();
          await sheet.getByText("2.0.8").first().waitFor({ timeout: BOOT_LIMIT_MS });
          assert.equal(await beta.getAttribute("aria-checked"), "false");
        }),
      { required: false },
    ));

  test("an export goes through the save dialog, shows the saved notice and reveals the archive", async () => {
    const folder = await mkdtemp(path.join(tmpdir(), "tesk-e2e-diag-"));
    const target = path.join(folder, "report.zip");
    const openedLog = path.join(folder, "opened.log");
    try {
      await withUpdateHost(
        ({ carrier }) =>
          withPage(browser, async (page) => {
            await useEnglish(carrier.origin);
            await openUpdatePage(page, carrier.origin, "?page=logs");
            await page.locator('section.sheet[data-m="update"] #upLater').click();
            await page.locator("#diagExport").click();
            await page.locator(".toast", { hasText: "Diagnostics saved" }).waitFor();
            await shot(page, "diagnostics-saved");
            await eventually(
              async () => (await readFile(openedLog, "utf8").catch(() => "")).includes(`reveal ${target}\n`),
              10_000,
              "the archive revealed",
            );
            const names = execFileSync(
              "python3",
              ["-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", target],
              { encoding: "utf8" },
            ).trim().split("\n");
            assert.deepEqual(names.slice(0, 2), ["summary.txt", "launcher/Config.json"]);
            const summary = execFileSync("unzip", ["-p", target, "summary.txt"], { encoding: "utf8" });
            assert.match(summary, /^Tesk Launcher 2\.0\.7 \(linux-x64\)\n/);
            assert.match(summary, /\nPage:\n {2}cores: \d+\n/);
          }),
        { required: false, args: ["--opened-log", openedLog], env: { TESK_CARRIER_SAVE_AS: target } },
      );
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });
}
