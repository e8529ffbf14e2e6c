// The wardrobe in Chromium against the back end, whose online service is the
// loopback fake: opening it from the cape capsule, a dropped PNG uploaded as a
// new cape, renamed, held to delete; a built-in cape worn into the game's
// selection file; the full library's closed card and lock nudge. Screenshots
// of the wardrobe go to the build tree.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { rgbaPng } from "./lib/png.mjs";
import { WINDOW_SIZE, command, openPage, skipLowSpecSuggestion, useEnglish } from "./lib/commands.mjs";
import { startOnlineFake } from "./lib/online-fake.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { recordToasts, toastShown } from "./lib/toasts.mjs";

const LIMIT_MS = 30_000;
const UUID = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
const BUILTIN = "builtin:tesk/cosmetics/cape/minecon/2011.png";

/** A real RGBA PNG: a cape-like picture with a front face in `colour` on a darker ground. */
function png(width, height, colour) {
  return rgbaPng(width, height, (x, y) => {
    const stripe = (x + y) % 8 < 4 ? 1 : 0.8;
    return [...colour.map((c) => Math.round(c * stripe)), 255];
  });
}

async function seedCapes(fake, custom) {
  const response = await fetch(`${fake.origin}/_control/capes`, {
    method: "POST",
    body: JSON.stringify({ uuid: UUID, custom: custom.map(([name, colour]) => ({ name, pngBase64: png(128, 64, colour).toString("base64") })) }),
  });
  assert.equal(response.status, 204);
}

/** A signed-in Microsoft account as the launcher stores it, in a data folder of the test's own. */
async function dataRootWithAccount() {
  const root = await mkdtemp(path.join(tmpdir(), "tesk-wardrobe-"));
  await mkdir(path.join(root, "config"), { recursive: true });
  await writeFile(
    path.join(root, "config", "Account.json"),
    JSON.stringify({
      Accounts: [
        { "Access Token": "steve-token", "Account Type": "MICROSOFT", Name: "Steve", "Refresh Token": "refresh", UUID: UUID.replaceAll("-", "") },
      ],
      "Current Account": "Steve",
    }),
  );
  return root;
}

/** The client jar with one built-in cape picture, written by Python's zipfile. */
function writeClientJar(gameRoot) {
  const jar = path.join(gameRoot, "minecraft", "TeskClient_special.jar");
  execFileSync("python3", [
    "-c",
    "import sys,os,base64,zipfile\nos.makedirs(os.path.dirname(sys.argv[1]),exist_ok=True)\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n z.writestr('assets/minecraft/tesk/cosmetics/cape/minecon/2011.png',base64.b64decode(sys.argv[2]))",
    jar,
    png(64, 32, [200, 60, 60]).toString("base64"),
  ]);
}

async function dropPicture(page, name, bytes) {
  await page.evaluate(
    ({ name, base64 }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type: "image/png" }));
      for (const kind of ["dragenter", "dragover", "drop"])
        document.body.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    },
    { name, base64: bytes.toString("base64") },
  );
}

/** Notes every nudge of the lock note, made or played again, which may end between two polls. */
function recordLockNudges() {
  window.lockNudges = 0;
  const onNote = (element) => element?.id === "capeLockNote";
  const animate = Element.prototype.animate;
  Element.prototype.animate = function (...args) {
    if (onNote(this)) window.lockNudges += 1;
    return animate.apply(this, args);
  };
  const play = Animation.prototype.play;
  Animation.prototype.play = function (...args) {
    if (onNote(this.effect?.target)) window.lockNudges += 1;
    return play.apply(this, args);
  };
}

/** A carrier whose account is linked to the fake's cape library, in English, with the page open on home. */
async function withWardrobe({ browser, carrierPath, onlineFakePath }, { custom = [], query = "" }, body) {
  const fake = await startOnlineFake(onlineFakePath);
  const dataRoot = await dataRootWithAccount();
  try {
    await fake.control("players", { name: "Steve", uuid: UUID, accessToken: "steve-token" });
    await fake.control("sign-in", { refreshToken: "refresh", name: "Steve", uuid: UUID, accessToken: "steve-token" });
    await seedCapes(fake, custom);
    await withCarrier(
      carrierPath,
      async (carrier) => {
        writeClientJar(carrier.gameRoot);
        await useEnglish(carrier.origin);
        await withPage(browser, async (page) => {
          await openPage(page, carrier.origin, {
            query,
            viewport: WINDOW_SIZE,
            reducedMotion: true,
            scripts: [recordToasts, recordLockNudges, skipLowSpecSuggestion],
            timeout: LIMIT_MS,
          });
          await body({ page, carrier, fake });
        });
      },
      { env: { ...fake.env, TESK_DATA_ROOT: dataRoot } },
    );
  } finally {
    await fake.stop();
    await rm(dataRoot, { recursive: true, force: true });
  }
}

async function openFromCapsule(page) {
  await page.locator(".cape-capsule").click({ timeout: LIMIT_MS });
  await page.locator(':root[data-studio="1"] .studio-panel:not([inert])').waitFor({ timeout: LIMIT_MS });
  await page.locator(".studio-status", { hasText: "Steve · Cape library" }).waitFor({ timeout: LIMIT_MS });
}

const cardLabels = (page, group) =>
  page.locator(`.shelf:has(h3:text-is("${group}")) .cape-card[data-cape] .card-label`).allInnerTexts();

/** A 64 × 64 skin of our own in plain colours, none of the warm photo's: the body's front green, its back blue, the rest grey. */
function skinPng() {
  return rgbaPng(64, 64, (x, y) => {
    if (y >= 20 && y < 32 && x >= 20 && x < 28) return [40, 220, 40, 255];
    if (y >= 20 && y < 32 && x >= 32 && x < 40) return [40, 40, 230, 255];
    return [128, 128, 128, 255];
  });
}

/** How many pixels of the figure, as the screen shows it, are the skin's green front and its blue back. */
async function figureSides(page) {
  const shot = await page.locator("#avatarHit").screenshot();
  return page.evaluate(async (base64) => {
    const picture = new Image();
    picture.src = `data:image/png;base64,${base64}`;
    await picture.decode();
    const copy = new OffscreenCanvas(picture.width, picture.height).getContext("2d", { willReadFrequently: true });
    copy.drawImage(picture, 0, 0);
    const { data } = copy.getImageData(0, 0, picture.width, picture.height);
    let front = 0;
    let back = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] < 128) continue;
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (g > 110 && g > 2 * r && g > 2 * b) front += 1;
      if (b > 110 && b > 2 * r && b > 2 * g) back += 1;
    }
    return { front, back };
  }, shot.toString("base64"));
}

export function wardrobeTests({ browser, pageServer, carrierPath, screenshotDir }) {
  const onlineFakePath = path.join(path.dirname(carrierPath), "tesk-online-fake");
  const rig = { browser, carrierPath, onlineFakePath };

  test("the wardrobe uploads, renames, deletes and wears capes against the back end", () =>
    withWardrobe(rig, { custom: [["Autumn", [220, 140, 40]]] }, async ({ page, carrier, fake }) => {
      await mkdir(screenshotDir, { recursive: true });
      await openFromCapsule(page);
      assert.deepEqual(await cardLabels(page, "My capes"), ["Autumn"]);

      // A dropped PNG becomes a draft named after its file; a typed name goes up with it.
      await dropPicture(page, "Road cape.png", png(128, 64, [60, 120, 220]));
      const name = page.locator("#capeName");
      await name.waitFor({ timeout: LIMIT_MS });
      assert.equal(await name.inputValue(), "Road cape");
      await page.locator(".studio-meta", { hasText: "128×64" }).waitFor();
      await name.fill("Night Sky");
      await page.locator("#capeSend:not([disabled])").click();
      // The service keeps the cape that was worn: the toast says only what happened, and the stage offers the new one.
      await toastShown(page, "Uploaded Night Sky");
      // The toast stands clear of the action rail.
      const overlap = await page.evaluate(() => {
        const toast = document.querySelector(".toast").getBoundingClientRect();
        const rail = document.querySelector(".studio-acts").getBoundingClientRect();
        return Math.max(0, Math.min(toast.right, rail.right) - Math.max(toast.left, rail.left)) *
          Math.max(0, Math.min(toast.bottom, rail.bottom) - Math.max(toast.top, rail.top));
      });
      assert.equal(overlap, 0, "the toast covers the action rail");
      await page.locator('.cape-card.on[data-cape^="custom:"]', { hasText: "Night Sky" }).waitFor({ timeout: LIMIT_MS });
      assert.deepEqual((await cardLabels(page, "My capes")).sort(), ["Autumn", "Night Sky"]);
      assert.equal((await fake.log()).filter((entry) => entry.kind === "request" && entry.method === "POST" && entry.path === "/v1/community/capes").length, 1);
      await page.locator("#capeWear:not([disabled]) .wear-label:text-is(\"Wear\")").waitFor();
      await page.locator(".studio-name").screenshot({ path: path.join(screenshotDir, "wardrobe-stage.png") });
      await page.screenshot({ path: path.join(screenshotDir, "wardrobe-dark.png") });

      // Rename: Escape keeps the wardrobe open and sends nothing; Enter sends the new name.
      await page.locator("#capeRenameStart").click();
      await page.locator("#capeRename").press("Escape");
      assert.equal(await page.locator(':root[data-studio="1"]').count(), 1);
      await page.locator("#capeRenameStart").click();
      await page.locator("#capeRename").fill("Starlight");
      await page.locator("#capeRename").press("Enter");
      await page.locator('.letter-title[aria-label="Starlight"]').waitFor({ timeout: LIMIT_MS });
      await page.locator(".cape-card.on", { hasText: "Starlight" }).waitFor();

      // Hold to delete: the meta line warns while armed, and the cape goes after 1.4 s.
      const hold = page.locator("#capeDelete");
      await hold.hover();
      await page.locator(".studio-meta.warn").waitFor();
      await page.mouse.down();
      await toastShown(page, "Deleted Starlight");
      await page.mouse.up();
      await eventually(async () => !(await cardLabels(page, "My capes")).includes("Starlight"), LIMIT_MS, "the deleted card leaves");

      // A built-in cape worn: the game's selection file names it.
      await page.locator(`.cape-card[data-cape="${BUILTIN}"]`).click();
      await page.locator(".letter-title[aria-label='Minecon 2011']").waitFor();
      await page.locator("#capeWear:not([disabled])").click();
      await toastShown(page, "Now wearing Minecon 2011");
      const selections = path.join(carrier.gameRoot, "game", "tesk", "cape-selections.properties");
      await eventually(
        async () => (await readFile(selections, "utf8").catch(() => "")).includes("minecon/2011"),
        LIMIT_MS,
        "the selection file names the built-in cape",
      );
      await page.locator(`.cape-card[data-cape="${BUILTIN}"] .card-worn`).waitFor();

      // A built-in cape whose picture the game's files lack says so and is not offered.
      await page.locator('.cape-card[data-cape="builtin:tesk/cosmetics/cape/minecon/2012.png"]').click();
      await page.locator(".studio-meta", { hasText: "The game's own files have no picture of this cape" }).waitFor({ timeout: LIMIT_MS });
      assert.equal(await page.locator("#capeWear .wear-label").innerText(), "Picture missing");
      assert.ok(await page.locator("#capeWear").isDisabled());
      assert.equal(await page.locator("#capeNoGame").count(), 0, "one built-in picture is there");
    }));

  test("a full cape library shows the closed card, refuses a dropped PNG and nudges the lock", () =>
    withWardrobe(
      rig,
      { custom: Array.from({ length: 9 }, (_, i) => [`Cape ${i + 1}`, [40 + i * 20, 160, 120]]), query: "?tint=light" },
      async ({ page, fake }) => {
        await openFromCapsule(page);
        // A draft made while one place is left...
        await dropPicture(page, "Late.png", png(128, 64, [180, 90, 200]));
        await page.locator("#capeName").waitFor({ timeout: LIMIT_MS });
        // ... and the tenth cape arriving from elsewhere fills the library.
        await seedCapes(fake, [["Elsewhere", [90, 90, 90]]]);
        await page.locator('button[aria-label="Refresh"]:not([disabled])').click();
        await page.locator(".add-card.closed", { hasText: "Library full" }).waitFor({ timeout: LIMIT_MS });
        await page.locator("#capeLockNote").waitFor();
        await page.locator("#capeSend.locked").click();
        await page.waitForFunction(() => window.lockNudges > 0);
        await page.locator("#capeName").press("Enter");
        await page.waitForFunction(() => window.lockNudges > 1);
        assert.equal((await fake.log()).filter((entry) => entry.kind === "request" && entry.method === "POST" && entry.path === "/v1/community/capes").length, 0);
        await page.screenshot({ path: path.join(screenshotDir, "wardrobe-light-full.png") });

        // With no room, a dropped PNG makes no draft.
        await page.locator("#capeDiscard").click();
        await dropPicture(page, "More.png", png(128, 64, [10, 200, 10]));
        await toastShown(page, "Cape library is full. Delete a cape first.");
        assert.equal(await page.locator("#capeName").count(), 0);
      },
    ));

  test("the skins tab adds, wears and removes a skin for an offline account", () =>
    withCarrier(carrierPath, async (carrier) => {
      await useEnglish(carrier.origin);
      await command(carrier.origin, "add_offline_account", { name: "Alex", skinPath: null });
      await withPage(browser, async (page) => {
        await openPage(page, carrier.origin, {
          viewport: WINDOW_SIZE,
          reducedMotion: true,
          scripts: [recordToasts, skipLowSpecSuggestion],
          timeout: LIMIT_MS,
        });
        await page.locator(".cape-capsule").click({ timeout: LIMIT_MS });
        await page.locator(".studio-status", { hasText: "Alex · Local capes only" }).waitFor({ timeout: LIMIT_MS });
        await page.locator('.studio-tabs .seg-o:has-text("Skins")').click();
        await page.locator(".studio-status", { hasText: "Alex · Offline skin" }).waitFor({ timeout: LIMIT_MS });
        await page.locator(".shelf-aside", { hasText: "0 / 60" }).waitFor();

        // Add through the file chooser: the new skin is picked and shown on the stage.
        const folder = await mkdtemp(path.join(tmpdir(), "tesk-skin-"));
        const file = path.join(folder, "Blue Steve.png");
        await writeFile(file, skinPng());
        const chooser = page.waitForEvent("filechooser");
        await page.locator("#skinAdd").click();
        await (await chooser).setFiles(file);
        await rm(folder, { recursive: true, force: true });
        const card = page.locator(".skin-card.on[data-skin]", { hasText: "Blue Steve" });
        await card.waitFor({ timeout: LIMIT_MS });
        await page.locator(".shelf-aside", { hasText: "1 / 60" }).waitFor();
        await page.locator('.letter-title[aria-label="Blue Steve"]').waitFor();

        // The skins face the viewer, and a drag across the figure turns it round to its back.
        await eventually(async () => {
          const sides = await figureSides(page);
          return sides.front > 200 && sides.back < sides.front / 10;
        }, LIMIT_MS, "the figure from the front");
        const hit = await page.locator("#avatarHit").boundingBox();
        await page.mouse.move(hit.x + hit.width * 0.3, hit.y + hit.height / 2);
        await page.mouse.down();
        await page.mouse.move(hit.x + hit.width * 0.3 + 280, hit.y + hit.height / 2, { steps: 14 });
        await page.mouse.up();
        let sides = null;
        await eventually(async () => {
          sides = await figureSides(page);
          return sides.back > 200 && sides.front < sides.back / 10;
        }, LIMIT_MS, "the figure turned to its back").catch((error) => {
          throw new Error(`${error.message}: ${JSON.stringify(sides)}`);
        });

        await page.locator("#skinWear:not([disabled])").click();
        await toastShown(page, "Skin changed for this offline account");
        await page.locator(".skin-card[data-skin] .card-worn").waitFor();
        await page.locator("#skinWear[disabled]:not(.busy) .wear-label:text-is(\"Wearing\")").waitFor();
        await page.screenshot({ path: path.join(screenshotDir, "wardrobe-skins.png") });

        await page.locator("#skinDelete").hover();
        await page.mouse.down();
        await page.locator(".shelf-aside", { hasText: "0 / 60" }).waitFor({ timeout: LIMIT_MS });
        await page.mouse.up();
        assert.equal(await page.locator(".skin-card[data-skin]:not([data-skin=own])").count(), 0);
      });
    }));

  test("an animated cape plays on its card and on the figure in the wardrobe (preview service)", () =>
    withPage(browser, async (page) => {
      await mkdir(screenshotDir, { recursive: true });
      await page.setViewportSize(WINDOW_SIZE);
      await page.goto(`${pageServer.origin}/?studio`);
      // The preview service offers an update at start; it is put off first.
      await page.locator("#upLater").evaluate((button) => button.click(), null, { timeout: LIMIT_MS });
      await page.locator(":root:not(.sheet-open)").waitFor();
      const card = page.locator('.cape-card[data-cape="animated:1"]');
      // The stage drifts with the figure's parallax while motion runs, so the click goes to the element itself.
      await card.waitFor({ timeout: LIMIT_MS });
      await card.evaluate((button) => button.click());
      await page.locator('.studio-name[data-shown="animated:1"]').waitFor();
      // The card's canvas steps through the strip: its pixels change from one frame to the next.
      const frame = () => card.locator("canvas.cape-art-play").evaluate((canvas) => canvas.toDataURL());
      await card.locator("canvas.cape-art-play").waitFor();
      const first = await frame();
      await eventually(async () => (await frame()) !== first, LIMIT_MS, "the card plays the next frame");
      await page.screenshot({ path: path.join(screenshotDir, "wardrobe-animated.png") });
    }));
}
