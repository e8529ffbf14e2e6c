// The servers and screenshots pages in Chromium against the back end: real
// pings from a real status server, and a folder of real screenshots.

import assert from "node:assert/strict";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { DOT_PNG, gradientPng } from "./content.e2e.mjs";
import { WINDOW_SIZE, command, openPage } from "./lib/commands.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { startStatusServer } from "./lib/status-server.mjs";

const LIMIT_MS = 15_000;

const openContentPage = (page, origin, name, ready) => openPage(page, origin, { query: `?page=${name}`, viewport: WINDOW_SIZE, ready });

export function contentPageTests({ browser, carrierPath, screenshotDir }) {
  test("the servers page pings a real server, shows an offline one, adds and removes by a second click", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        const server = await startStatusServer({
          maxPlayers: 100,
          favicon: `data:image/png;base64,${DOT_PNG}`,
          status: (response) => ({
            ...response,
            description: { text: "Welcome to ", color: "gray", extra: [{ text: "Hub", color: "gold", bold: true }] },
            players: { ...response.players, online: 1234 },
          }),
        });
        try {
          // A name with formatting codes is drawn in its colours, never with the codes as text.
          await command(carrier.origin, "server_add", { name: "§6Local §rhub", address: server.address });
          // A port nobody listens on: the row reads offline.
          await command(carrier.origin, "server_add", { name: "Closed", address: "127.0.0.1:1" });
          await openContentPage(page, carrier.origin, "servers", ".server-row");
          const row = (address) => page.locator(`.server-row[data-address="${address}"]`);
          await row(server.address).locator('[data-state="online"], .signal[data-signal="5"]').first().waitFor({
            timeout: LIMIT_MS,
          });
          await eventually(async () => (await row(server.address).getAttribute("data-state")) === "online", LIMIT_MS, "online row");
          await eventually(async () => (await row("127.0.0.1:1").getAttribute("data-state")) === "offline", LIMIT_MS, "offline row");
          // Loopback answers in well under 150 ms: five bars.
          assert.equal(await row(server.address).locator(".signal").getAttribute("data-signal"), "5");
          assert.equal(await row(server.address).locator(".signal i.on").count(), 5);
          assert.match(await row(server.address).locator(".server-players").innerText(), /1,234 \/ 100/);
          assert.equal(await row(server.address).locator(".server-motd").innerText(), "Welcome to Hub");
          const gold = row(server.address).locator(".server-motd span span", { hasText: "Hub" });
          assert.equal(await gold.evaluate((node) => getComputedStyle(node).color), "rgb(255, 170, 0)");
          assert.equal(await row("127.0.0.1:1").locator(".signal").getAttribute("data-signal"), "offline");
          assert.equal(await row(server.address).locator(".server-name").innerText(), "Local hub");
          const goldName = row(server.address).locator(".server-name span span", { hasText: "Local" });
          assert.equal(await goldName.evaluate((node) => getComputedStyle(node).color), "rgb(255, 170, 0)");
          await mkdir(screenshotDir, { recursive: true });
          await page.screenshot({ path: path.join(screenshotDir, "page-servers.png") });

          // Adding with an empty name stores the address as the name.
          await page.locator("#serverAddress").fill("  play.example.org  ");
          await page.locator("#serverAddress").press("Enter");
          await row("play.example.org").waitFor({ timeout: LIMIT_MS });
          assert.equal(await row("play.example.org").locator(".server-name").innerText(), "play.example.org");
          assert.equal(await page.locator("#serverAddress").inputValue(), "");

          // The first click arms, the second removes.
          const remove = row("127.0.0.1:1").locator(".remove");
          await remove.click();
          assert.equal(await remove.getAttribute("title"), "Click again to remove");
          // Armed under the pointer it turns the danger colour, which the hover style must not outrank.
          const danger = await page.evaluate(() => {
            const probe = document.body.appendChild(document.createElement("i"));
            probe.style.background = "var(--danger)";
            const colour = getComputedStyle(probe).backgroundColor;
            probe.remove();
            return colour;
          });
          await eventually(
            async () => (await remove.evaluate((node) => node.matches(":hover") && getComputedStyle(node).backgroundColor)) === danger,
            LIMIT_MS,
            "the armed remove button in the danger colour under the pointer",
          );
          await remove.click();
          await row("127.0.0.1:1").waitFor({ state: "detached", timeout: LIMIT_MS });
          const listed = await command(carrier.origin, "server_list");
          assert.deepEqual(listed.map((entry) => entry.address), [server.address, "play.example.org"]);
        } finally {
          await server.close();
        }
      }),
    ));

  test("the screenshots page loads thumbnails as tiles come near, opens the viewer and deletes to the trash", () =>
    withCarrier(
      carrierPath,
      (carrier) =>
        withPage(browser, async (page) => {
          const folder = path.join(carrier.gameRoot, "game", "screenshots");
          await mkdir(folder, { recursive: true });
          const png = gradientPng(640, 360);
          const names = [];
          for (let i = 0; i < 40; i++) {
            const name = `shot-${String(i).padStart(2, "0")}.png`;
            names.push(name);
            await writeFile(path.join(folder, name), png);
          }
          const asked = [];
          page.on("request", (request) => {
            if (request.url().endsWith("/_cmd/shot_thumbnail")) asked.push(JSON.parse(request.postData()).path);
          });
          await openContentPage(page, carrier.origin, "shots", ".shot-tile");
          await eventually(async () => (await page.locator(".shot-tile.loaded").count()) >= 4, LIMIT_MS, "first thumbnails");
          // Only the tiles near the visible rows ask; the rest wait for scrolling.
          const firstAsked = asked.length;
          assert.ok(firstAsked > 0 && firstAsked < 40, `${firstAsked} thumbnails asked at first`);
          await page.screenshot({ path: path.join(screenshotDir, "page-shots.png") });
          await page.locator(".shot-tile").last().scrollIntoViewIfNeeded();
          await eventually(async () => asked.length === 40, LIMIT_MS, "every thumbnail after scrolling");

          await page.locator(".shot-tile").first().click();
          await page.locator("#shotFull").waitFor({ timeout: LIMIT_MS });
          await page.screenshot({ path: path.join(screenshotDir, "page-shots-viewer.png") });
          const info = () => page.locator(".shot-info").innerText();
          const firstName = (await info()).split(" · ")[0];
          await page.keyboard.press("ArrowRight");
          await eventually(async () => (await info()).split(" · ")[0] !== firstName, LIMIT_MS, "the next shot");
          await page.keyboard.press("ArrowLeft");
          await eventually(async () => (await info()).split(" · ")[0] === firstName, LIMIT_MS, "back to the first");

          await page.locator("#shotDelete").click();
          assert.equal(await page.locator("#shotDelete span:not(.ic)").innerText(), "Click again to delete");
          assert.match(await page.locator("#shotDelete").getAttribute("class"), /danger/);
          await page.locator("#shotDelete").click();
          await eventually(async () => (await info()).split(" · ")[0] !== firstName, LIMIT_MS, "the viewer on the next shot");
          assert.equal(existsSync(path.join(folder, firstName)), false);
          assert.deepEqual(await readdir(path.join(carrier.root, "home", ".local", "share", "Trash", "files")), [firstName]);
          assert.equal(await page.locator(".shot-tile").count(), 39);

          await page.keyboard.press("Escape");
          await page.locator("#shotViewer").waitFor({ state: "detached", timeout: LIMIT_MS });

          // A screenshot as the home photo: the viewer closes and the placing sheet opens on it;
          // cancelling the placing keeps the photo there was, using the spot makes it the
          // photo, and the look page shows it as the player's own.
          const placing = page.locator('section.sheet[data-m="backdrop"]');
          const offerFirstShot = async () => {
            await page.locator(".shot-tile").first().click();
            await page.locator("#shotFull").waitFor({ timeout: LIMIT_MS });
            const name = (await info()).split(" · ")[0];
            await page.locator("#shotBackdrop:not([disabled])").click();
            await page.locator("#shotViewer").waitFor({ state: "detached", timeout: LIMIT_MS });
            await placing.locator(".placer img").waitFor({ timeout: LIMIT_MS });
            return name;
          };
          await offerFirstShot();
          assert.equal(await placing.locator(".placer img").getAttribute("src"), `data:image/png;base64,${png.toString("base64")}`);
          await placing.getByRole("button", { name: "Cancel" }).click();
          await placing.waitFor({ state: "hidden", timeout: LIMIT_MS });
          assert.equal(await command(carrier.origin, "backdrop_image"), null);
          const chosen = await offerFirstShot();
          await placing.getByRole("button", { name: "Use this spot" }).click();
          await placing.waitFor({ state: "hidden", timeout: LIMIT_MS });
          const backdrop = await command(carrier.origin, "backdrop_image");
          assert.equal(backdrop, `data:image/png;base64,${png.toString("base64")}`);
          assert.deepEqual(await readdir(path.join(carrier.dataRoot, "backdrop")), ["photo.png"]);
          assert.ok(chosen.endsWith(".png"));
          await page.goto(`${carrier.origin}/?page=look`);
          await page.locator(".photo-row .photo-preview").waitFor({ timeout: LIMIT_MS });
          assert.equal(await page.locator(".photo-row .photo-preview").getAttribute("src"), backdrop);
          await page.screenshot({ path: path.join(screenshotDir, "page-look-own-photo.png") });
        }),
      // The trash is the one in the carrier's own home folder.
      { env: { XDG_DATA_HOME: "" } },
    ));
}
