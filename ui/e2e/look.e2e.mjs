// The window's frame and look in Chromium: screenshots of the page against the
// real back end at the window sizes that matter, in a dark and a light theme,
// written to a folder a person can look through; the folding navigation kept
// across a reload; the hold button driven under a fake clock; and every text
// of the four languages drawn by the page's own fonts in each of its stacks,
// with English punctuation in its Latin widths.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { openHarness } from "./lib/harness.mjs";
import { patchSettings, waitForBoot } from "./lib/commands.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { markAsShellPage } from "./lib/shell-page.mjs";

const SIZES = [
  [1500, 900],
  [1000, 600],
  [1920, 1080],
];
const THEMES = [
  ["dark", 0],
  ["light", 1],
];

/** Waits until the frame stands, its own fonts are in use and the stage fits the window (the limit only ends a hung test: a loaded machine can take long). */
async function frameReady(page) {
  await waitForBoot(page);
  await page.waitForFunction(
    () =>
      document.fonts.status === "loaded" &&
      document.fonts.check('15px "TeskSans"') &&
      document.fonts.check('16px "TeskIcon"') &&
      getComputedStyle(document.documentElement).getPropertyValue("--fit").trim() !== "",
    null,
    { timeout: 60_000 },
  );
}

/**
 * Every font stack the page's style sheets use, as the page resolves it (style
 * variables filled in), and the families its own font files bring.
 */
function pageFontStacks() {
  const declared = [];
  const own = new Set();
  const walk = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSFontFaceRule) own.add(rule.style.getPropertyValue("font-family").replace(/["']/g, "").trim());
      else if (rule.style) {
        const font = rule.style.getPropertyValue("font");
        const family = rule.style.getPropertyValue("font-family");
        if (font) declared.push(["font", font]);
        else if (family) declared.push(["fontFamily", family]);
      }
      if (rule.cssRules) walk(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) walk(sheet.cssRules);
  const probe = document.createElement("span");
  document.body.append(probe);
  const stacks = new Set();
  for (const [property, value] of declared) {
    probe.removeAttribute("style");
    probe.style[property] = value;
    stacks.add(getComputedStyle(probe).fontFamily);
  }
  probe.remove();
  return { stacks: [...stacks].filter((stack) => stack !== ""), own: [...own] };
}

const familiesOf = (stack) => stack.split(",").map((name) => name.trim().replace(/^["']|["']$/g, ""));

/**
 * How wide the page's text font draws each mark at 100px, in em, and how much
 * an apostrophe adds to a word: drawn in the body's own font, once its faces
 * are loaded.
 */
async function markWidths(marks) {
  const holder = document.createElement("div");
  holder.style.cssText = "position:fixed;left:0;top:0;font-size:100px;white-space:pre;z-index:1000";
  const spans = [...marks, "can\u2019t", "cant"].map((text) => {
    const span = document.createElement("span");
    span.style.display = "inline-block";
    span.textContent = text;
    holder.append(span);
    return span;
  });
  document.body.append(holder);
  await document.fonts.ready;
  const widths = spans.map((span) => span.getBoundingClientRect().width / 100);
  holder.remove();
  const round = (value) => Math.round(value * 1000) / 1000;
  const apostrophe = widths.at(-2) - widths.at(-1);
  return { lang: document.documentElement.lang, marks: Object.fromEntries(marks.map((mark, i) => [mark, round(widths[i])])), apostrophe: round(apostrophe) };
}

export function lookTests({ browser, harness, pageServer, carrierPath, screenshotDir }) {
  test("the frame in the dark and light themes at three window sizes, against the back end", async () => {
    await mkdir(screenshotDir, { recursive: true });
    for (const [themeName, themeId] of THEMES) {
      await withCarrier(carrierPath, (carrier) =>
        withPage(browser, async (page) => {
          await page.emulateMedia({ reducedMotion: "reduce" });
          await patchSettings(carrier.origin, { themeId });
          await page.addInitScript(markAsShellPage);
          for (const [width, height] of SIZES) {
            await page.setViewportSize({ width, height });
            await page.goto(`${carrier.origin}/`);
            await frameReady(page);
            const shown = await page.evaluate(() => ({
              theme: document.documentElement.dataset.tint,
              fit: Number(getComputedStyle(document.documentElement).getPropertyValue("--fit")),
              sidebar: document.querySelector("aside.side") !== null,
              rows: document.querySelectorAll("aside.side .nav-item").length,
            }));
            assert.equal(shown.theme, themeName);
            assert.ok(shown.sidebar, "the sidebar is drawn");
            assert.equal(shown.rows, 12, "every navigation entry is drawn");
            assert.ok(Math.abs(shown.fit - Math.min(width / 1500, height / 900)) < 0.01, `fit ${shown.fit}`);
            await page.screenshot({ path: path.join(screenshotDir, `frame-${themeName}-${width}x${height}.png`) });
          }
        }),
      );
    }
  });

  test("a folded navigation group stays folded after a reload", () =>
    withPage(browser, async (page) => {
      await page.goto(`${pageServer.origin}/?still`);
      await waitForBoot(page);
      const title = page.locator(".nav-group .nav-title").first();
      assert.equal(await title.getAttribute("aria-expanded"), "true");
      await title.click();
      assert.equal(await title.getAttribute("aria-expanded"), "false");
      await page.reload();
      await waitForBoot(page);
      assert.equal(await page.locator(".nav-group .nav-title").first().getAttribute("aria-expanded"), "false");
      assert.equal(await page.locator(".nav-group .nav-title").nth(1).getAttribute("aria-expanded"), "true");
    }));

  test("the hold button shakes on a short press and acts once after a full hold", () =>
    withPage(browser, async (page) => {
      await page.clock.install();
      await openHarness(page, harness, pageServer.origin);
      await page.evaluate(() => window.harness.mountHoldButton());
      const button = page.locator("#hold");
      await button.waitFor();
      const box = await button.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      // The shake is a real-time animation of a third of a second, over before a
      // busy machine may look; so the button's motions are recorded as they start.
      await page.evaluate(() => {
        const hold = document.getElementById("hold");
        const animate = hold.animate.bind(hold);
        window.shakes = 0;
        hold.animate = (frames, options) => {
          if (Array.isArray(frames) && frames.some((frame) => /^-4px\b/.test(frame.translate ?? ""))) window.shakes += 1;
          return animate(frames, options);
        };
      });
      const shakes = () => page.evaluate(() => window.shakes);
      // From here the page's time moves only when the test moves it: a press
      // lasts the page time the test gives it, however long the machine takes.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
      const held = () => page.evaluate(() => window.harness.held);

      // The press is handled by the page on its own time; the clock runs only once it holds.
      // The clock moves in frame-sized steps, so the page's own work between
      // animation frames (renders, effects) runs as it would in real time.
      const runClock = async (ms) => {
        for (let passed = 0; passed < ms; passed += 16) await page.clock.runFor(Math.min(16, ms - passed));
      };
      const press = async () => {
        await page.mouse.down();
        await page.locator('#hold[data-phase="holding"]').waitFor();
      };
      const idle = () => page.locator('#hold[data-phase="idle"]').waitFor();

      await press();
      await runClock(200);
      await page.mouse.up();
      // Polled from here: the page's own timers and frames stand with its clock.
      await eventually(async () => (await shakes()) === 1, 10_000, "the shake of a short press");
      await idle();
      await runClock(2_000);
      assert.equal(await held(), 0, "a 200 ms press deletes nothing");

      await press();
      await runClock(1_000);
      await page.mouse.up();
      await idle();
      assert.equal(await shakes(), 1, "a 1000 ms press does not shake");
      await runClock(2_000);
      assert.equal(await held(), 0, "nor deletes");

      await press();
      // the fill reaches its end on the first animation frame after the hold time
      await runClock(1_400 + 20);
      assert.equal(await held(), 1, "a full hold acts");
      await page.mouse.up();
      await runClock(2_000);
      await idle();
      assert.equal(await held(), 1, "and only once");
      assert.equal(await shakes(), 1, "with no shake");
    }));

  test("every text of the four languages and of its date formatters is drawn by the page's own fonts in each of its font stacks", () =>
    withPage(browser, async (page) => {
      await openHarness(page, harness, pageServer.origin);
      const { textTables, sourceMarks, formattedTexts } = await page.evaluate(() => ({
        textTables: window.harness.textTables,
        sourceMarks: window.harness.sourceMarks,
        formattedTexts: window.harness.formattedTexts,
      }));
      await page.goto(`${pageServer.origin}/?still`);
      await waitForBoot(page);
      const { stacks, own } = await page.evaluate(pageFontStacks);
      const textStacks = stacks.filter((stack) => familiesOf(stack)[0] !== "TeskIcon");
      assert.ok(own.includes("TeskSans") && own.includes("TeskMono"), `own faces: ${own}`);
      assert.ok(textStacks.length >= 2, `stacks: ${stacks.join(" | ")}`);

      // One block per stack, weight and language, holding every text of that language.
      const probes = [];
      for (const stack of textStacks)
        for (const weight of [400, 500, 600])
          for (const [language, table] of Object.entries(textTables))
            probes.push({ stack, weight, language, text: [...Object.values(table), sourceMarks, formattedTexts[language]].join("\n") });
      await page.evaluate((all) => {
        const holder = document.createElement("div");
        holder.id = "glyph-probe";
        holder.style.cssText = "position:fixed;left:0;top:0;width:1400px;white-space:pre-line;z-index:1000";
        all.forEach(({ stack, weight, language, text }, i) => {
          const block = document.createElement("div");
          block.dataset.i = String(i);
          block.lang = language.replace("_", "-");
          block.style.fontFamily = stack;
          block.style.fontWeight = String(weight);
          block.textContent = text;
          holder.append(block);
        });
        document.body.append(holder);
      }, probes);
      await page.evaluate(() => document.fonts.ready.then(() => undefined));

      // What the engine itself drew each block with: a face of our own, or one
      // the stack names before it (a system's own monospaced face, say), never a fallback.
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("DOM.enable");
      await cdp.send("CSS.enable");
      const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
      const { nodeIds } = await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector: "#glyph-probe > div" });
      assert.equal(nodeIds.length, probes.length);
      const strays = [];
      for (const nodeId of nodeIds) {
        const { attributes } = await cdp.send("DOM.getAttributes", { nodeId });
        const probe = probes[Number(attributes[attributes.indexOf("data-i") + 1])];
        const names = familiesOf(probe.stack);
        const firstOwn = names.findIndex((name) => own.includes(name));
        const allowed = new Set(names.slice(0, firstOwn + 1));
        const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
        for (const font of fonts)
          if (!font.isCustomFont && !allowed.has(font.familyName))
            strays.push(`${probe.language} ${probe.weight} in ${probe.stack}: ${font.glyphCount} glyphs from ${font.familyName}`);
      }
      assert.deepEqual(strays, []);
    }));

  test("English draws its apostrophes, quotes, times sign and ellipsis at Latin widths; Chinese and Japanese keep them a full em wide", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        const marks = ["\u2019", "\u201c", "\u201d", "\u00d7", "\u2026"];
        const drawn = {};
        await page.addInitScript(markAsShellPage);
        for (const language of ["en_us", "zh_cn", "ja_jp"]) {
          await patchSettings(carrier.origin, { language });
          await page.goto(`${carrier.origin}/?still`);
          await frameReady(page);
          drawn[language] = await page.evaluate(markWidths, marks);
        }
        const report = JSON.stringify(drawn);
        assert.deepEqual(
          Object.values(drawn).map(({ lang }) => lang),
          ["en-us", "zh-cn", "ja-jp"],
          report,
        );
        // The CJK cut draws each mark a full em wide; the Latin face draws its own
        // widths: the quotes and the times sign well under an em, the ellipsis a little over.
        const LATIN_UNDER = { "\u2019": 0.4, "\u201c": 0.6, "\u201d": 0.6, "\u00d7": 0.9 };
        for (const [mark, width] of Object.entries(drawn.en_us.marks)) {
          assert.ok(Math.abs(width - 1) > 0.04, `${mark} in English is a full em: ${report}`);
          if (mark in LATIN_UNDER) assert.ok(width < LATIN_UNDER[mark], `${mark} in English: ${report}`);
        }
        assert.ok(drawn.en_us.apostrophe < 0.4, `the apostrophe in "can\u2019t": ${report}`);
        for (const language of ["zh_cn", "ja_jp"])
          for (const [mark, width] of Object.entries(drawn[language].marks))
            assert.ok(Math.abs(width - 1) < 0.02, `${mark} in ${language}: ${report}`);
      }),
    ));
}
