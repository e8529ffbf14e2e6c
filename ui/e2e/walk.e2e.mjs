// Every page from every other page in Chromium against the real back end,
// once letting each page settle and once in quick bursts: each page stopped on
// must come back whole (lib/page-walk.js; the window tests run the same walk
// in the real window). The walks run in low-spec mode: the page switches and
// their motions are the same, but without the live backdrop and the glass a
// machine without a GPU draws ten times the frames, so the walk takes minutes
// rather than a quarter of an hour on a busy machine.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { test } from "node:test";
import { WINDOW_SIZE, openPage, patchSettings } from "./lib/commands.mjs";
import { withCarrier, withPage } from "./lib/session.mjs";

// Three pages start at once; on a busy machine that takes a while.
const BOOT_LIMIT_MS = 60_000;
const walkScript = readFile(new URL("./lib/page-walk.js", import.meta.url), "utf8");

async function walkThrough(browser, carrierPath, options) {
  const script = await walkScript;
  let report = null;
  await withCarrier(carrierPath, (carrier) =>
    withPage(browser, async (page) => {
      await patchSettings(carrier.origin, { lowSpec: true });
      await openPage(page, carrier.origin, { viewport: WINDOW_SIZE, timeout: BOOT_LIMIT_MS });
      await page.evaluate(script);
      await page.evaluate((walk) => window.teskPageWalk.start(walk), options);
      const done = await page.waitForFunction(() => window.teskPageWalk.result(), null, { timeout: 0, polling: 500 });
      report = await done.jsonValue();
    }),
  );
  return report;
}

export function walkTests({ browser, carrierPath }) {
  test("every page comes back whole from every other page, slowly and quickly", async () => {
    // The walks are independent, each with its own back end, so they run side
    // by side: the slow walk in two halves, the quick one whole.
    const [slowFirst, slowSecond, quick] = await Promise.all([
      walkThrough(browser, carrierPath, { mode: "slow", part: 0, parts: 2 }),
      walkThrough(browser, carrierPath, { mode: "slow", part: 1, parts: 2 }),
      walkThrough(browser, carrierPath, { mode: "quick" }),
    ]);
    const walks = { "slow, first half": slowFirst, "slow, second half": slowSecond, quick };
    for (const [name, report] of Object.entries(walks))
      assert.deepEqual(report.failures, [], `${name}: ${report.failureCount} faults`);
    // Every ordered pair of the twelve pages is walked in each mode.
    assert.equal(slowFirst.steps + slowSecond.steps, 12 * 11);
    assert.equal(quick.steps, 12 * 11);
    assert.equal(slowFirst.checks + slowSecond.checks, 12 * 11 + 2, "the slow walk checks every page it comes to");
  });
}
