// The packs page in Chromium against the back end, over a game folder made by
// the test from our own drawn pictures and models (a stand-in game jar and two
// packs): the list, the 3D preview (meshes on screen, the held item following
// the slot), compare, "use" rewriting options.txt, and a dropped ZIP appearing
// selected. Screenshots of the preview go to the build tree.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { WINDOW_SIZE, openPage, skipLowSpecSuggestion, useEnglish } from "./lib/commands.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const LIMIT_MS = 30_000;

/** The preview's own inspection of what it draws. */
const probe = (page) => page.evaluate(() => document.querySelector(".pack-3d").__preview.probe());

/** A resource pack ZIP written by Python's zipfile, as bytes. */
function packZipBytes(folder, name) {
  const target = path.join(folder, name);
  execFileSync("python3", [
    "-c",
    "import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n z.writestr('pack.mcmeta','{\"pack\":{\"pack_format\":1,\"description\":\"dropped\"}}')",
    target,
  ]);
  return readFile(target);
}

async function dropFile(page, name, bytes) {
  await page.evaluate(
    ({ name, base64 }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type: "application/zip" }));
      for (const kind of ["dragenter", "dragover", "drop"])
        document.body.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    },
    { name, base64: bytes.toString("base64") },
  );
}

/** The colour the 3D canvas shows at the screen point of a probe point (normalised -1 to 1). */
function colourAt(page, name) {
  return page.evaluate((name) => {
    const canvas = document.querySelector(".pack-3d");
    const point = canvas.__preview.probe().points[name];
    const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext("2d", { willReadFrequently: true });
    copy.drawImage(canvas, 0, 0);
    const x = Math.round(((point[0] + 1) / 2) * canvas.width);
    const y = Math.round(((1 - point[1]) / 2) * canvas.height);
    return Array.from(copy.getImageData(x, y, 1, 1).data);
  }, name);
}
/** The wool bridge: the pack draws it yellow, the game's own look red. */
const bridgeIsYellow = async (page) => (await colourAt(page, "bridgeEnd"))[1] > 80;

/** The boxes around the fold, and the window's own, that something scrolled sideways (or, for the window's, at all). */
function scrolledBoxes(page) {
  return page.evaluate(() => {
    const boxes = [];
    for (let box = document.querySelector(".fold")?.parentElement; box; box = box.parentElement) boxes.push(box);
    return boxes
      .filter((box) => box.scrollLeft !== 0 || (["app", "stage"].includes(box.id) && box.scrollTop !== 0))
      .map((box) => `${box.id || box.className} ${box.scrollLeft},${box.scrollTop}`);
  });
}

async function shot(page, screenshotDir, name) {
  await page.locator(".pack-stage").screenshot({ path: path.join(screenshotDir, `packs-${name}.png`) });
}

/** The fixture game folder and packs, English, and the packs page open; answers the options file's path. */
async function openPacks(carrier, page, screenshotDir) {
  await mkdir(screenshotDir, { recursive: true });
  execFileSync("python3", [path.join(HERE, "lib", "pack-fixtures.py"), carrier.gameRoot]);
  const options = path.join(carrier.gameRoot, "game", "options.txt");
  await writeFile(options, "version:1343\r\nlang:en_US\r\nresourcePacks:[]\r\nfov:0.0\r\n");
  await useEnglish(carrier.origin);
  await openPage(page, carrier.origin, { query: "?page=packs", viewport: WINDOW_SIZE, scripts: [skipLowSpecSuggestion], timeout: LIMIT_MS });
  return options;
}

export function packsTests({ browser, carrierPath, screenshotDir }) {
  test("the packs page lists, previews, compares, uses and takes a dropped pack", () =>
    withCarrier(carrierPath, async (carrier) => {
      await withPage(browser, async (page) => {
        await page.emulateMedia({ reducedMotion: "reduce" });
        const options = await openPacks(carrier, page, screenshotDir);
        const rows = page.locator(".pack-row");
        await page.locator('.pack-row[data-pack="Fixture Pack.zip"]').waitFor({ timeout: LIMIT_MS });
        assert.deepEqual(await rows.evaluateAll((all) => all.map((row) => row.dataset.pack)), ["", "Fixture Pack.zip", "Folder Pack"]);
        const folderRow = page.locator('.pack-row[data-pack="Folder Pack"]');
        assert.match(await folderRow.innerText(), /Green bold/);
        assert.equal(await folderRow.locator(".pack-detail span").first().evaluate((s) => getComputedStyle(s).color), "rgb(85, 255, 85)");
        assert.match(await folderRow.locator(".pack-tags").innerText(), /Newer format[\s\S]*Folder/);

        // The vanilla look from the stand-in jar: the island and the player on screen.
        const useButton = page.locator(".pack-use");
        await page.waitForFunction(() => document.querySelector(".pack-3d")?.__preview !== undefined, null, { timeout: LIMIT_MS });
        await page.locator(".pack-sheet").waitFor({ timeout: LIMIT_MS });
        await eventually(async () => (await probe(page)).meshes > 0, LIMIT_MS, "the island's meshes");
        const vanilla = await probe(page);
        assert.equal(vanilla.view, "world");
        assert.deepEqual(vanilla.missing, [], "every picture comes from the stand-in jar");
        assert.ok(vanilla.drawn > 0.2, `drawn share ${vanilla.drawn}`);
        for (const [name, point] of Object.entries(vanilla.points)) {
          assert.ok(point && Math.abs(point[0]) < 1 && Math.abs(point[1]) < 1, `${name} on screen: ${point}`);
        }
        assert.match(await useButton.innerText(), /In use$/);
        assert.ok(await useButton.isDisabled());
        await shot(page, screenshotDir, "vanilla-world");

        // The fixture pack: the sheet counts what it redraws and marks it.
        await page.locator('.pack-row[data-pack="Fixture Pack.zip"]').click();
        await page.locator(".pack-sheet-count").filter({ hasText: /Redraws 3 of/ }).waitFor({ timeout: LIMIT_MS });
        assert.deepEqual(
          await page.locator(".pack-tile[data-changed]").evaluateAll((tiles) => tiles.map((tile) => tile.dataset.entry)),
          ["item/diamond_sword", "block/red_wool"],
        );
        assert.equal(await useButton.innerText(), "Use this pack");
        await eventually(() => bridgeIsYellow(page), LIMIT_MS, "the pack's wool on the bridge");
        await shot(page, screenshotDir, "pack-world");

        // Held down, compare shows the game's own look; the sheet keeps the pack's counts.
        const compare = page.locator(".pack-compare");
        const box = await compare.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await eventually(async () => !(await bridgeIsYellow(page)), LIMIT_MS, "the game's own wool while comparing");
        assert.match(await page.locator(".pack-sheet-count").innerText(), /Redraws 3 of/);
        await shot(page, screenshotDir, "compare");
        await page.mouse.up();
        await eventually(() => bridgeIsYellow(page), LIMIT_MS, "the pack's wool again");

        // First person: the tier's sword in hand, then the wool after a slot change.
        // The stage is too narrow for the open settings beside both buttons: they fold, and the tab opens them for now.
        const fold = page.locator(".fold");
        await page.locator(".fold.folded").waitFor({ timeout: LIMIT_MS });
        await fold.locator(".fold-tab").click();
        await page.locator(".fold:not(.folded)").waitFor({ timeout: LIMIT_MS });
        await fold.locator(".seg-o", { hasText: "Hand" }).click();
        await eventually(async () => (await probe(page)).held === "item/diamond_sword", LIMIT_MS, "the sword in hand");
        // The stage is fitted to the window: the focus moving into the open settings scrolls nothing.
        assert.deepEqual(await scrolledBoxes(page), []);
        const hand = await probe(page);
        assert.equal(hand.view, "hand");
        assert.ok(hand.points.itemTip && hand.points.itemHandle, "the held item is in view");
        await shot(page, screenshotDir, "pack-hand");
        await page.locator(".pack-3d").focus();
        await page.keyboard.press("2");
        await eventually(async () => (await probe(page)).held === "item/red_wool", LIMIT_MS, "the wool in hand");
        await shot(page, screenshotDir, "pack-hand-wool");

        // On fire, back in the world: the flames stand around the player.
        await fold.locator(".seg-o", { hasText: "World" }).click();
        await fold.getByRole("switch", { name: "On fire" }).click();
        await eventually(async () => (await probe(page)).view === "world", LIMIT_MS, "the world view");
        await shot(page, screenshotDir, "pack-world-fire");

        // Use: options.txt names the pack, every other line kept.
        await useButton.click();
        await page.locator(".pack-use", { hasText: "In use" }).waitFor({ timeout: LIMIT_MS });
        assert.equal(
          await readFile(options, "utf8"),
          'version:1343\r\nlang:en_US\r\nresourcePacks:["Fixture Pack.zip"]\r\nfov:0.0\r\nincompatibleResourcePacks:[]\r\n',
        );
        assert.match(await page.locator('.pack-row[data-pack="Fixture Pack.zip"] .pack-tags').innerText(), /In use/);

        // A dropped ZIP is installed, listed and selected.
        await dropFile(page, "Dropped Pack.zip", await packZipBytes(carrier.root, "made.zip"));
        await page.locator('.pack-row.on[data-pack="Dropped Pack.zip"]').waitFor({ timeout: LIMIT_MS });
        assert.ok((await readFile(path.join(carrier.gameRoot, "game", "resourcepacks", "Dropped Pack.zip"))).length > 0);
      });
    }));

  // With the motions on, as the player sees it: the settings spring open over the focus moving into them.
  test("a cramped row opens the preview settings above it: nothing scrolls, wraps, touches or shows as a ghost", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        await openPacks(carrier, page, screenshotDir);
        await page.locator('.pack-row[data-pack="Fixture Pack.zip"]').click();
        const fold = page.locator(".fold");
        await page.locator(".fold.folded").waitFor({ timeout: LIMIT_MS });
        const facesShown = () =>
          fold.locator(".fold-face").evaluateAll((faces) =>
            faces.filter((face) => getComputedStyle(face).visibility !== "hidden" && Number(getComputedStyle(face).opacity) > 0.01).length,
          );
        await fold.locator(".fold-tab").hover();
        await page.waitForTimeout(600); // the hint's spring would be well under way
        assert.equal(await facesShown(), 0, "no leaf shows while the folded tab is hovered");

        await fold.locator(".fold-tab").click();
        await fold.locator(".seg-o", { hasText: "Hand" }).click();
        const count = await fold.locator(".fold-face").count();
        await eventually(async () => (await facesShown()) === count, LIMIT_MS, "the open leaves");
        await eventually(async () => (await probe(page)).held === "item/diamond_sword", LIMIT_MS, "the sword in hand");
        await page.waitForTimeout(600); // the leaves' springs settle
        assert.deepEqual(await scrolledBoxes(page), []);
        const layout = await page.evaluate(() => {
          const box = (selector) => document.querySelector(selector).getBoundingClientRect();
          const middle = (rect) => rect.top + rect.height / 2;
          const faces = Array.from(document.querySelectorAll(".fold-face"), (face) => face.getBoundingClientRect());
          const gaps = faces.slice(1).filter((rect, i) => Math.abs(rect.top - faces[i].top) < 2).map((rect, i) => rect.left - faces[i].right);
          const stage = document.querySelector(".pack-stage");
          return {
            buttonsBesideTab: Math.abs(middle(box(".pack-buttons")) - middle(box(".fold-tab"))) < 4,
            narrowestGap: Math.min(...gaps),
            stageOverflow: stage.scrollHeight - stage.clientHeight,
          };
        });
        await shot(page, screenshotDir, "cramped-open");
        assert.ok(layout.buttonsBesideTab, "compare and use stay on the tab's line");
        assert.ok(layout.narrowestGap >= 6, `leaves ${layout.narrowestGap} px apart`);
        assert.ok(layout.stageOverflow <= 1, `the item sheet cut by ${layout.stageOverflow} px`);
      }),
    ));
}
