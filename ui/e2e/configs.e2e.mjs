// The configs page in Chromium against the back end, whose web API is the
// web-API fake holding a small library: the tabs, the debounced search, the
// pager, and an install that the local tab then shows as the active profile,
// as the game folder does. Screenshots in both themes and four languages go to
// the build tree.

import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { openPage, patchSettings, skipLowSpecSuggestion, useEnglish } from "./lib/commands.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { startWebApiFake } from "./lib/web-api-fake.mjs";

const VIEWPORT = { width: 1280, height: 800 };
const LIMIT_MS = 30_000;

const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const TITLES = ["Crisp PvP", "Bedwars Essentials", "Quiet HUD", "Bridge Practice", "UHC Night", "Sky Duels", "Potato Mode"];
const items = TITLES.map((title, i) => ({
  id: uuid(i + 1),
  title,
  description: i % 2 === 0 ? `The ${title.toLowerCase()} set-up` : "",
  authorName: "Maker",
  clientVersion: "8.0",
  tags: i % 3 === 0 ? ["bedwars", "hud"] : ["duels"],
  likes: 10 * i,
  updatedAt: "2026-11-02T10:00:00Z",
}));

async function shot(page, screenshotDir, name) {
  await page.locator(".configs-page").screenshot({ path: path.join(screenshotDir, `configs-${name}.png`) });
}

export function configsTests({ browser, carrierPath, webApiFakePath, screenshotDir }) {
  test("the configs page finds a library config, installs it and shows it active", async () => {
    await mkdir(screenshotDir, { recursive: true });
    const fake = await startWebApiFake(webApiFakePath);
    try {
      await fake.control("configs", {
        items,
        pageSize: 3,
        tags: ["bedwars", { key: "hud" }, "duels"],
        documents: { [uuid(1)]: JSON.stringify({ Name: "Crisp PvP", Mods: { zoom: true } }) },
      });
      await withCarrier(
        carrierPath,
        async (carrier) => {
          const client = path.join(carrier.gameRoot, "game", "tesk");
          await mkdir(path.join(client, "profile"), { recursive: true });
          await writeFile(path.join(client, "profile", "Default.json"), JSON.stringify({ "Profile Data": { Server: "hub.example" } }));
          await useEnglish(carrier.origin);
          await withPage(browser, async (page) => {
            await openPage(page, carrier.origin, {
              query: "?page=configs",
              viewport: VIEWPORT,
              reducedMotion: true,
              scripts: [skipLowSpecSuggestion],
              timeout: LIMIT_MS,
            });
            await page.locator('.profile-row.active[data-id="default"]').waitFor({ timeout: LIMIT_MS });

            await page.getByRole("tab", { name: "Library" }).click();
            await page.locator(`.config-row[data-id="${uuid(3)}"]`).waitFor({ timeout: LIMIT_MS });
            assert.equal(await page.locator("#configsList .config-row").count(), 3);
            await page.getByText("Page 1 of 3").waitFor();
            await page.locator("#configsNext").click();
            await page.locator(`.config-row[data-id="${uuid(4)}"]`).waitFor({ timeout: LIMIT_MS });
            await page.getByText("Page 2 of 3").waitFor();
            await page.locator('#configsTags [data-tag="bedwars"]').click();
            await page.locator(`.config-row[data-id="${uuid(7)}"]`).waitFor({ timeout: LIMIT_MS });
            await page.locator('#configsTags [data-tag="bedwars"]').click();

            await page.locator("#configsSearch").pressSequentially("crisp");
            await page.locator(`#configsList .config-row[data-id="${uuid(1)}"]`).waitFor({ timeout: LIMIT_MS });
            await eventually(async () => (await page.locator("#configsList .config-row").count()) === 1, LIMIT_MS, "one match");
            const queries = (await fake.log()).filter((entry) => entry.kind === "request" && entry.path === "/configs").map((entry) => entry.query);
            // One request for the search, from the first page, whatever the typing speed.
            assert.deepEqual(queries.filter((query) => query.startsWith("q=c")), ["q=crisp&page=0&tag=&version=&sort=newest"]);

            await page.locator(`.config-row[data-id="${uuid(1)}"] .config-install`).click();
            await page.getByText("Installed Crisp PvP").waitFor({ timeout: LIMIT_MS });
            await page.getByRole("tab", { name: "On this PC" }).click();
            const installed = page.locator(".profile-row.active", { hasText: "Crisp PvP" });
            await installed.waitFor({ timeout: LIMIT_MS });
            const activeId = await installed.getAttribute("data-id");
            const index = JSON.parse(await readFile(path.join(client, "profiles-index.json"), "utf8"));
            assert.equal(index.active, activeId);
            const [file] = Object.keys(index.profiles);
            const profile = JSON.parse(await readFile(path.join(client, "profile", file), "utf8"));
            assert.deepEqual(profile, { Mods: { zoom: true }, Name: "Crisp PvP", "Profile Data": { Icon: 3, Server: "", Type: 0 } });

            // Without a linked account the favourites ask for the link and load nothing.
            await page.getByRole("tab", { name: "Favorites" }).click();
            await page.locator("#configsNeedLink").waitFor({ timeout: LIMIT_MS });
            await shot(page, screenshotDir, "dark-need-link");

            for (const [name, themeId] of [["dark", 0], ["light", 1]]) {
              await patchSettings(carrier.origin, { themeId });
              for (const tab of ["On this PC", "Library"]) {
                await page.reload();
                await page.getByRole("tab", { name: tab }).click();
                await page.locator(tab === "Library" ? "#configsList .config-row" : ".profile-row.active").first().waitFor({ timeout: LIMIT_MS });
                await shot(page, screenshotDir, `${name}-${tab === "Library" ? "library" : "local"}`);
              }
            }
            for (const language of ["ja_jp", "zh_cn", "zh_tw"]) {
              await patchSettings(carrier.origin, { language, themeId: 0 });
              await page.reload();
              await page.locator("#configsTabs [role=tab]").last().click();
              await page.locator("#configsList .config-row").first().waitFor({ timeout: LIMIT_MS });
              await shot(page, screenshotDir, `${language}-library`);
            }
          });
        },
        { env: fake.env },
      );
    } finally {
      const exit = await fake.stop();
      assert.equal(exit.code, 0, exit.errorOutput);
    }
  });
}
