// The built page in an ordinary browser, with no back end: the preview service.

import assert from "node:assert/strict";
import { test } from "node:test";
import { waitForBoot } from "./lib/commands.mjs";
import { openHarness } from "./lib/harness.mjs";
import { withPage } from "./lib/session.mjs";

// The preview's launch takes about seven seconds from the first check to the
// end of the session; the page's clock is run past that instead of waited for.
const LAUNCH_TIMELINE_MS = 8_000;

export function previewTests({ browser, harness, pageServer }) {
  test("the built page boots on the preview service and follows the preview flags", () =>
    withPage(browser, async (page) => {
      await page.goto(`${pageServer.origin}/?still&state=run`);
      await waitForBoot(page);
      const root = await page.evaluate(() => ({
        dock: document.documentElement.dataset.dock,
        still: document.documentElement.classList.contains("still"),
      }));
      assert.deepEqual(root, { dock: "run", still: true });
    }));

  test("a launch on the preview service runs its simulated timeline to the end", () =>
    withPage(browser, async (page) => {
      await page.clock.install();
      await openHarness(page, harness, pageServer.origin, "?still");
      await page.evaluate(() => window.harness.startPreviewLaunch());
      await page.clock.runFor(LAUNCH_TIMELINE_MS);
      const record = await page.evaluate(() => window.harness.previewLaunch);
      assert.deepEqual(record.dock, ["idle", "check", "launch", "run", "idle"]);
      const types = [...new Set(record.events.map((event) => event.type))];
      assert.deepEqual(types, ["check", "starting", "running", "exited"]);
      assert.deepEqual(record.events.at(-1), { type: "exited", code: 0 });
      assert.equal(record.sessionEnded, true);
    }));
}
