// Files dropped on the built page (preview service): synthetic drag events
// carrying real PNG bytes and a ZIP, and what the page shows in answer.

import assert from "node:assert/strict";
import { test } from "node:test";
import { WINDOW_SIZE } from "./lib/commands.mjs";
import { rgbaPng } from "./lib/png.mjs";
import { withPage } from "./lib/session.mjs";
import { recordToasts, toastShown, toastTexts } from "./lib/toasts.mjs";

/** A real RGBA PNG of the given size, filled with one colour. */
const png = (width, height) => rgbaPng(width, height, () => [95, 224, 143, 255]);

const picture = (name, width, height) => ({ name, type: "image/png", base64: png(width, height).toString("base64") });
const packZip = (name) => ({ name, type: "application/zip", base64: Buffer.from("PK\u0005\u0006").toString("base64") });

/**
 * Fires the named drag events in order with one transfer holding the files, as
 * the system's file drag would; answers whether each was taken (default prevented).
 */
async function fireDrag(page, names, files) {
  return page.evaluate(
    ({ names, files }) => {
      const transfer = new DataTransfer();
      for (const { name, type, base64 } of files) {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], name, { type }));
      }
      return names.map((name) => {
        const event = new DragEvent(name, { bubbles: true, cancelable: true, dataTransfer: transfer });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      });
    },
    { names, files },
  );
}

const dropOn = (page, files) => fireDrag(page, ["dragenter", "dragover", "drop"], files);

// The preview service's settings are in Simplified Chinese.
const texts = {
  unknown: "此处无法使用该文件",
  oneAtATime: "一次只能处理一个文件，已使用第一个",
  packInstalled: "已添加资源包 Faithful",
};

async function openPage(page, pageServer) {
  await page.setViewportSize(WINDOW_SIZE);
  await page.addInitScript(recordToasts);
  await page.goto(`${pageServer.origin}/?still`);
  // The drop zone comes with the chunks loaded after the first frame, later on a busy machine.
  await page.locator(".drop-zone").waitFor({ state: "attached", timeout: 45_000 });
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

export function dropTests({ browser, pageServer }) {
  test("files dragged over the page are taken and show the drop overlay until they leave", () =>
    withPage(browser, async (page) => {
      await openPage(page, pageServer);
      assert.deepEqual(await fireDrag(page, ["dragenter", "dragover"], [packZip("pack.zip")]), [true, true]);
      await page.locator(".drop-zone.on").waitFor({ timeout: 5_000 });
      await fireDrag(page, ["dragleave"], [packZip("pack.zip")]);
      await page.locator(".drop-zone.on").waitFor({ state: "detached", timeout: 5_000 });
    }));

  test("skin and cape sized pictures are not refused; a ZIP installs and tells the packs page", () =>
    withPage(browser, async (page) => {
      await openPage(page, pageServer);
      await page.evaluate(() => {
        window.packsInstalled = [];
        window.addEventListener("tesk:pack-installed", (event) => window.packsInstalled.push(event.detail));
      });
      await dropOn(page, [picture("skin.png", 64, 64)]);
      await dropOn(page, [picture("cape.png", 64, 32)]);
      await dropOn(page, [packZip("Faithful.ZIP")]);
      await page.locator(".drop-zone.busy").waitFor();
      // The pack answers after the pictures were decoded, so a refusal of theirs would show by now.
      await toastShown(page, texts.packInstalled);
      assert.deepEqual((await toastTexts(page)).filter((text) => text.includes(texts.unknown)), []);
      assert.deepEqual(await page.evaluate(() => window.packsInstalled), ["Faithful.ZIP"]);
      assert.equal(await page.locator(".drop-zone.busy").count(), 0);
    }));

  test("a 100 x 100 picture is refused, and of two files only the first is used", () =>
    withPage(browser, async (page) => {
      await openPage(page, pageServer);
      await dropOn(page, [picture("odd.png", 100, 100)]);
      await toastShown(page, texts.unknown);
      await dropOn(page, [picture("odd-again.png", 100, 100), packZip("Faithful.zip")]);
      await toastShown(page, texts.unknown, 2);
      const shown = (await toastTexts(page)).map((text) => Object.keys(texts).find((key) => text.includes(texts[key])));
      assert.deepEqual(shown, ["unknown", "oneAtATime", "unknown"]);
      assert.equal(await page.locator(".drop-zone.busy").count(), 0);
      // On the home page the toasts stand clear of the launch dock.
      const dock = await page.locator("section.dock").evaluate((element) => element.getBoundingClientRect().toJSON());
      const boxes = await page.evaluate(() => window.toastsShown.map((toast) => toast.box));
      assert.deepEqual(boxes.filter((box) => overlaps(box, dock)), [], `the dock at ${JSON.stringify(dock)}`);
    }));
}
