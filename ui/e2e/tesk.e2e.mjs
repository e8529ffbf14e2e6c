// The community account page "tesk" and the home page's community parts in
// Chromium. Against the back end with the online-service and web-API fakes:
// the home page shows the players online, the link note, a notice and the
// site's scene from the real commands, and the tesk page draws a scripted
// activity record with every level edge of its calendar. On the preview
// service: a player links the account through the link sheet's code tab; the
// page in dark and light and in the four languages, saved as screenshots a
// person can look through.

import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { backdropScreenshot } from "./lib/backdrop.mjs";
import { WINDOW_SIZE, openPage, skipLowSpecSuggestion } from "./lib/commands.mjs";
import { startOnlineFake } from "./lib/online-fake.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { recordToasts, toastShown } from "./lib/toasts.mjs";
import { startWebApiFake } from "./lib/web-api-fake.mjs";

const CALENDAR_CELLS = 53 * 7;
// Waits that end when what they wait for happens; the limit only ends a hung test.
const SCENE_LIMIT_MS = 30_000;
// A boot here waits as long as any step of a page does.
const BOOT_LIMIT_MS = 120_000;

/** Every drawn calendar cell with its date, level and whether it is a future day. */
const calendarCells = (page) =>
  page
    .locator(".tesk-calendar .tesk-day")
    .evaluateAll((cells) => cells.map((cell) => ({ date: cell.dataset.date, level: cell.dataset.level ?? null, future: cell.classList.contains("future") })));

/** Opens the preview on the language page, chooses the language there and goes on to the page "tesk". */
/** Waits until every glass block of the page has redrawn its rim at its present size. */
const rimsSettled = (page) =>
  page.waitForFunction(() =>
    [...document.querySelectorAll('section.view[data-v="tesk"] .block')].every((block) => {
      const rim = block.querySelector(":scope > svg.rim rect");
      return rim !== null && Math.abs(Number(rim.getAttribute("height")) - (block.offsetHeight - 1)) < 1;
    }),
  );

async function openTesk(page, origin, query, language = "en-us") {
  await openPage(page, origin, { query: `?page=lang&still${query}`, viewport: WINDOW_SIZE, shell: false, timeout: BOOT_LIMIT_MS });
  const row = page.locator(`button.lang:has([lang="${language}"])`);
  await row.click();
  await page.waitForFunction((tag) => document.documentElement.lang.toLowerCase() === tag, language);
  await page.locator('.nav-item[data-page="tesk"]').click();
  await page.locator('section.view[data-v="tesk"] .tesk-account').waitFor();
}

/** Links through the code tab of the link sheet opened from the page's own button. */
async function linkWithCode(page, code, hint, previewShot = null) {
  await page.locator("#teskBind").click();
  const sheet = page.locator('section.sheet[data-m="bind"]:not([hidden])');
  await sheet.getByRole("tab", { name: "Link code" }).click();
  // A code one character short is refused in the sheet, before any request.
  await sheet.locator(".link-code").fill(code.slice(0, -1));
  await sheet.getByRole("button", { name: "Next" }).click();
  await sheet.locator('[role="alert"]').waitFor();
  await sheet.locator(".link-code").fill(code);
  await sheet.getByRole("button", { name: "Next" }).click();
  await sheet.getByText(`This code links to ${hint}`).waitFor();
  if (previewShot) {
    // The buttons fade to their new colours; the picture waits for them (a fade
    // that a new render cut short, as when the account's renewal ends, is over too).
    await sheet.evaluate((card) =>
      Promise.all(card.getAnimations({ subtree: true }).map((animation) => animation.finished.catch(() => undefined))),
    );
    await page.screenshot({ path: previewShot });
  }
  await sheet.getByRole("button", { name: "Link", exact: true }).click();
  await toastShown(page, `Linked to ${hint}`);
  await sheet.getByRole("button", { name: "Done" }).click();
  await sheet.waitFor({ state: "hidden" });
  // The page behind the sheet has come back to its full size and brightness.
  await page.waitForFunction(
    () => !document.documentElement.classList.contains("sheet-open") && document.getElementById("app").getAnimations().length === 0,
  );
}

// The Microsoft account both the launcher and the online fake know.
const STEVE = { name: "Steve", uuid: "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", token: "steve-game-token" };

/** The data folder of a launcher whose current account is Steve's Microsoft account, with English texts. */
async function seededDataFolder() {
  const data = await mkdtemp(path.join(tmpdir(), "tesk-e2e-community-"));
  await mkdir(path.join(data, "config"), { recursive: true });
  const account = {
    Name: STEVE.name,
    UUID: STEVE.uuid.replaceAll("-", ""),
    "Access Token": STEVE.token,
    "Refresh Token": "steve-refresh",
    "Account Type": "MICROSOFT",
  };
  await writeFile(path.join(data, "config", "Account.json"), JSON.stringify({ Accounts: [account], "Current Account": STEVE.name }));
  await writeFile(path.join(data, "config", "Config.json"), JSON.stringify({ language: "en_us" }));
  return data;
}

/**
 * Runs `body({ carrier, online, web })` with both fakes and a carrier that
 * reaches them, Steve's account current; `linked` is how the service knows him.
 */
async function withCommunity({ carrierPath, onlineFakePath, webApiFakePath }, { linked }, body) {
  const online = await startOnlineFake(onlineFakePath);
  const web = await startWebApiFake(webApiFakePath);
  const data = await seededDataFolder();
  try {
    await online.control("players", { name: STEVE.name, uuid: STEVE.uuid, accessToken: STEVE.token });
    await online.control("sign-in", { refreshToken: "steve-refresh", name: STEVE.name, uuid: STEVE.uuid, accessToken: STEVE.token });
    await online.control("linked", { uuid: STEVE.uuid, linked });
    await withCarrier(carrierPath, (carrier) => body({ carrier, online, web }), {
      env: { ...online.env, ...web.env, TESK_DATA_ROOT: data },
    });
  } finally {
    const exits = [await online.stop(), await web.stop()];
    await rm(data, { recursive: true, force: true });
    for (const exit of exits) assert.equal(exit.code, 0, exit.errorOutput);
  }
}

const openShellPage = (page, origin, query = "") =>
  openPage(page, origin, { query, viewport: WINDOW_SIZE, reducedMotion: true, scripts: [skipLowSpecSuggestion], timeout: BOOT_LIMIT_MS });

/** A PNG of one colour, drawn by the browser. */
const solidPng = (page, colour) =>
  page.evaluate(async (fill) => {
    const canvas = new OffscreenCanvas(96, 64);
    const context = canvas.getContext("2d");
    context.fillStyle = fill;
    context.fillRect(0, 0, 96, 64);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  }, colour);

/** The mean colour of the home backdrop alone. */
async function backdropColour(page) {
  const picture = await backdropScreenshot(page);
  return page.evaluate(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const sums = [0, 0, 0];
    for (let index = 0; index < data.length; index += 4) for (let channel = 0; channel < 3; channel += 1) sums[channel] += data[index + channel];
    return sums.map((sum) => sum / (data.length / 4));
  }, picture);
}

// Wednesday 23 December 2026 and the days around it, each at a level edge.
const EDGE_TODAY = "2026-12-23";
const EDGE_DAYS = [
  ["2026-12-17", 0, "0"],
  ["2026-12-18", 30, "1"],
  ["2026-12-19", 31, "2"],
  ["2026-12-20", 90, "2"],
  ["2026-12-21", 180, "3"],
  ["2026-12-22", 181, "4"],
  ["2026-12-23", 1, "1"],
];

export function teskPageTests({ browser, pageServer, screenshotDir, ...programs }) {
  test("a player links the account from the tesk page with a link code, against the online fake, and sees the activity", () =>
    withCommunity(programs, { linked: false }, ({ carrier, online }) =>
      withPage(browser, async (page) => {
        await page.addInitScript(recordToasts);
        await online.control("capabilities", { capabilities: ["account_manage_v1", "activity_v1"] });
        await online.control("link", {
          type: "link_code_preview",
          steps: [{ kind: "preview", fields: { accountHint: "st***@example.com" } }],
        });
        await online.control("link", {
          type: "link_code_confirm",
          steps: [{ kind: "linkResult", fields: { accountHint: "st***@example.com" } }, { kind: "authenticated" }],
        });
        await online.control("community", {
          uuid: STEVE.uuid,
          account: { emailHint: "st***@example.com", linkedAt: "2026-12-20T08:00:00Z" },
          activity: { today: EDGE_TODAY, since: EDGE_TODAY, totalMinutes: 1, activeDays: 1, days: [{ date: EDGE_TODAY, minutes: 1 }], hours: [] },
        });
        await openShellPage(page, carrier.origin, "?page=tesk");
        await page.locator(".tesk-state.unlinked").waitFor();
        assert.equal(await page.locator(".tesk-activity-block").count(), 0, "no activity before the link");

        // The carrier has no site window: the site road fails inside the sheet, and the code road still works.
        await page.locator("#teskBind").click();
        const sheet = page.locator('section.sheet[data-m="bind"]:not([hidden])');
        await sheet.locator("#bindGo").click();
        await sheet.locator('[role="alert"]', { hasText: "Couldn’t open the website window" }).waitFor();
        await sheet.getByRole("button", { name: "Close" }).click();
        await sheet.waitFor({ state: "hidden" });

        await linkWithCode(page, "wxyz-2345-mnpq", "st***@example.com", path.join(screenshotDir, "tesk-bind-code-preview.png"));
        await page.locator(".tesk-state.linked", { hasText: "Linked to st***@example.com" }).waitFor();
        await page.locator('.tesk-calendar .tesk-day[data-date="2026-12-23"][data-level="1"]').waitFor();
        // The service saw the code as letters and digits only, upper-cased.
        const sent = (await online.log())
          .filter((entry) => entry.kind === "message")
          .map((entry) => JSON.parse(entry.body))
          .filter((message) => message.type === "link_code_preview");
        assert.deepEqual(
          sent.map((message) => message.code),
          ["WXYZ2345MNPQ"],
        );
        await rimsSettled(page);
        await page.screenshot({ path: path.join(screenshotDir, "tesk-linked-by-code.png") });
      }),
    ));

  test("the home page shows the players online, the link note, a notice and the site's scene from the real commands", () =>
    withCommunity(programs, { linked: false }, ({ carrier, online, web }) =>
      withPage(browser, async (page) => {
        await mkdir(screenshotDir, { recursive: true });
        await online.control("community", { onlineCount: 1234 });
        await web.serve("/announcements/popups", { json: { items: [{ id: "n-7", popupVersion: 2 }] } });
        await web.serve("/announcements/n-7", {
          json: { id: "n-7", title: "Winter event", popupVersion: 2, blocks: [{ type: "paragraph", text: "Snow falls on every server this week." }] },
        });
        await web.serve("/launcher/scene", { json: { scene: { id: "s-1", revision: 1, photoType: "image/png", caption: "Snow days" } } });
        await web.serve("/launcher/scenes/s-1/photo", { base64: await solidPng(page, "#e01010"), contentType: "image/png" });

        await openShellPage(page, carrier.origin);
        await page.locator(".online-chip", { hasText: "1,234" }).waitFor();
        await page.locator('.note-pill[data-note="bind"]', { hasText: "Link your website account" }).waitFor();
        const notice = page.locator('section.sheet[data-m="notice"]:not([hidden])');
        await notice.getByText("Snow falls on every server this week.").waitFor();
        await notice.getByText("Winter event", { exact: true }).waitFor();
        await page.screenshot({ path: path.join(screenshotDir, "tesk-home-notice.png") });
        await notice.getByRole("button", { name: "Got it" }).click();
        await notice.waitFor({ state: "hidden" });

        // The scene's photo, all red, becomes the backdrop (it fades in over the home photo).
        let colour = null;
        await eventually(
          async () => {
            const [red, green, blue] = (colour = await backdropColour(page));
            return red > 2 * green && red > 2 * blue;
          },
          SCENE_LIMIT_MS,
          "the backdrop shows the scene's red photo",
        ).catch(async (error) => {
          await page.screenshot({ path: path.join(screenshotDir, "tesk-home-scene.png") });
          throw new Error(`${error.message}; its mean colour is ${colour}`);
        });
        await page.screenshot({ path: path.join(screenshotDir, "tesk-home-scene.png") });
        await page.locator('.nav-item[data-page="look"]').click();
        await page.getByText("Now showing: Snow days").waitFor();
        assert.equal(await web.hits("/launcher/scenes/s-1/photo"), 1);

        // The note's close button hides it for this account.
        await page.locator('.nav-item[data-page="home"]').click();
        await page.locator('.note-pill[data-note="bind"] .note-close').click();
        await page.locator('.note-pill[data-note="bind"]').waitFor({ state: "detached" });
      }),
    ));

  test("the tesk page draws the linked account's activity with every level edge of the calendar", () =>
    withCommunity(programs, { linked: true }, ({ carrier, online }) =>
      withPage(browser, async (page) => {
        await online.control("capabilities", { capabilities: ["account_manage_v1", "activity_v1"] });
        const hours = Array.from({ length: 24 }, (_, hour) => (hour === 20 ? 600 : hour === 3 ? 0 : 60));
        await online.control("community", {
          uuid: STEVE.uuid,
          account: { emailHint: "st***@example.com", linkedAt: "2025-09-01T10:00:00Z", minecraftName: STEVE.name },
          activity: {
            today: EDGE_TODAY,
            since: "2025-01-05",
            totalMinutes: 513,
            activeDays: 6,
            days: EDGE_DAYS.map(([date, minutes]) => ({ date, minutes })),
            hours,
          },
        });
        await openShellPage(page, carrier.origin, "?page=tesk");
        await page.locator(".tesk-state.linked", { hasText: "Linked to st***@example.com" }).waitFor();
        assert.match(await page.locator(".tesk-state.linked .row-hint").textContent(), /Steve · linked on Sep 1, 2025/);
        await page.locator(".tesk-calendar").waitFor();

        const cells = await calendarCells(page);
        assert.equal(cells.length, CALENDAR_CELLS);
        assert.equal(cells[0].date, "2025-12-22", "the first cell is the Monday 52 weeks before this week's");
        const byDate = new Map(cells.map((cell) => [cell.date, cell]));
        assert.deepEqual(
          EDGE_DAYS.map(([date]) => [date, byDate.get(date).level]),
          EDGE_DAYS.map(([date, , level]) => [date, level]),
        );
        // Wednesday is the third row of the last column; the four days after it are future ones.
        assert.deepEqual(
          cells.slice(-7).map((cell) => [cell.date, cell.future]),
          ["2026-12-21", "2026-12-22", "2026-12-23", "2026-12-24", "2026-12-25", "2026-12-26", "2026-12-27"].map((date, row) => [date, row > 2]),
        );
        assert.ok(cells.filter((cell) => !EDGE_DAYS.some(([date]) => date === cell.date)).every((cell) => cell.future || cell.level === "0"));
        const figures = await page.locator(".tesk-figure-value").allTextContents();
        assert.deepEqual(
          figures.map((text) => text.replaceAll("\u00a0", " ")),
          ["1 min", "8 h 33 min", "6", "6"],
        );
        const bars = await page.locator(".tesk-bar").evaluateAll((all) => all.map((bar) => bar.style.height));
        assert.equal(bars.length, 24);
        assert.deepEqual([bars[20], bars[3], bars[0]], ["100%", "3%", "10%"]);
        await rimsSettled(page);
        await page.screenshot({ path: path.join(screenshotDir, "tesk-linked-back-end.png") });
      }),
    ));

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
        await rimsSettled(page);
        await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) });
      });
    }
  });
}
