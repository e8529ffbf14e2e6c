// The community account page "tesk" in Chromium. On the preview service: a
// player links the account through the link sheet's code tab and sees the
// activity; the page in dark and light and in the four languages, saved as
// screenshots a person can look through.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { withPage } from "./lib/session.mjs";
import { recordToasts, toastShown } from "./lib/toasts.mjs";

const VIEWPORT = { width: 1500, height: 900 };
const CALENDAR_CELLS = 53 * 7;

/** Every drawn calendar cell with its date, level and whether it is a future day. */
const calendarCells = (page) =>
  page
    .locator(".tesk-calendar .tesk-day")
    .evaluateAll((cells) => cells.map((cell) => ({ date: cell.dataset.date, level: cell.dataset.level ?? null, future: cell.classList.contains("future") })));

/** Opens the preview on the language page, chooses the language there and goes on to the page "tesk". */
async function openTesk(page, origin, query, language = "en-us") {
  await page.setViewportSize(VIEWPORT);
  await page.goto(`${origin}/?page=lang&still${query}`);
  await page.locator("#stage[data-booted]").waitFor();
  const row = page.locator(`button.lang:has([lang="${language}"])`);
  await row.click();
  await page.waitForFunction((tag) => document.documentElement.lang.toLowerCase() === tag, language);
  await page.locator('.nav-item[data-page="tesk"]').click();
  await page.locator('section.view[data-v="tesk"] .tesk-account').waitFor();
}

/** Links through the code tab of the link sheet opened from the page's own button. */
async function linkWithCode(page, code, hint) {
  await page.locator("#teskBind").click();
  const sheet = page.locator('section.sheet[data-m="bind"]:not([hidden])');
  await sheet.getByRole("tab", { name: "Link code" }).click();
  await sheet.locator(".link-code").fill(code);
  await sheet.getByRole("button", { name: "Next" }).click();
  await sheet.getByText(`This code links to ${hint}`).waitFor();
  await sheet.getByRole("button", { name: "Link", exact: true }).click();
  await toastShown(page, `Linked to ${hint}`);
  await sheet.getByRole("button", { name: "Done" }).click();
  await sheet.waitFor({ state: "hidden" });
}

export function teskPageTests({ browser, pageServer, screenshotDir }) {
  test("the tesk page on the preview service: from unlinked to linked through the code, with the activity drawn", () =>
    withPage(browser, async (page) => {
      await page.addInitScript(recordToasts);
      await openTesk(page, pageServer.origin, "&tesk=unlinked");
      await page.locator(".tesk-state.unlinked").waitFor();
      assert.equal(await page.locator(".tesk-activity-block").count(), 0, "no activity before the link");

      await linkWithCode(page, "wxyz2345mnpq", "te***@example.com");
      await page.locator(".tesk-state.linked").getByText("Linked to te***@example.com").waitFor();
      await page.locator(".tesk-calendar").waitFor();
      const cells = await calendarCells(page);
      assert.equal(cells.length, CALENDAR_CELLS);
      // The last column ends the week of today; only days after it are future ones.
      const today = cells.filter((cell) => !cell.future).at(-1).date;
      assert.ok(cells.every((cell) => cell.future === cell.date > today));
      assert.ok(cells.every((cell) => cell.future || ["0", "1", "2", "3", "4"].includes(cell.level)));
      assert.equal(await page.locator(".tesk-bar").count(), 24);
    }));

  test("the tesk page as screenshots: linked and unlinked, dark and light, in the four languages", async () => {
    await mkdir(screenshotDir, { recursive: true });
    const shots = [
      ["tesk-linked-dark-zh_cn", "&tint=dark", "zh-cn"],
      ["tesk-linked-light-zh_tw", "&tint=light", "zh-tw"],
      ["tesk-linked-dark-en_us", "&tint=dark", "en-us"],
      ["tesk-linked-light-ja_jp", "&tint=light", "ja-jp"],
      ["tesk-unlinked-light-en_us", "&tint=light&tesk=unlinked", "en-us"],
    ];
    for (const [name, query, language] of shots) {
      await withPage(browser, async (page) => {
        await openTesk(page, pageServer.origin, query, language);
        await page.locator(query.includes("unlinked") ? ".tesk-state.unlinked" : ".tesk-calendar").waitFor();
        await page.evaluate(() => document.fonts.ready.then(() => undefined));
        await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) });
      });
    }
  });
}
