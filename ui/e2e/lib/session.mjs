// What each browser test runs in: a fresh browser context and page, and a
// carrier of its own, both ended afterwards. A failure carries what the page
// threw or logged and what the carrier wrote to its standard error, so the
// report shows why without a rerun.

import assert from "node:assert/strict";
import { startCarrier } from "./carrier.mjs";

function withNotes(error, notes) {
  const extra = notes.filter(([, text]) => text.trim() !== "").map(([title, text]) => `--- ${title}\n${text.trimEnd()}`);
  if (extra.length === 0) return error;
  const wrapped = error instanceof Error ? error : new Error(String(error));
  wrapped.message += `\n${extra.join("\n")}`;
  return wrapped;
}

const WAIT_LIMIT_MS = 120_000;

/** Runs `body(page)` in a new context; uncaught page errors fail the test. */
export async function withPage(browser, body) {
  const context = await browser.newContext();
  // Waits end when what they wait for happens; the limit only ends a hung test,
  // and a machine loaded past its cores may take this long to load a page.
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  const page = await context.newPage();
  const pageErrors = [];
  const consoleLines = [];
  page.on("pageerror", (error) => pageErrors.push(error.stack ?? String(error)));
  page.on("console", (message) => {
    const where = message.location().url;
    consoleLines.push(`[${message.type()}] ${message.text()}${where ? ` (${where})` : ""}`);
  });
  try {
    await body(page);
    assert.deepEqual(pageErrors, [], "the page threw");
  } catch (error) {
    throw withNotes(error, [
      ["page errors", pageErrors.join("\n")],
      ["page console", consoleLines.join("\n")],
    ]);
  } finally {
    await context.close();
  }
}

/**
 * Runs `body(carrier)` with a carrier of its own, which must then stop cleanly;
 * `options` go to startCarrier.
 */
export async function withCarrier(carrierPath, body, options) {
  const carrier = await startCarrier(carrierPath, options);
  let failure = null;
  try {
    await body(carrier);
  } catch (error) {
    failure = error;
  }
  const exit = await carrier.stop();
  if (failure) throw withNotes(failure, [["carrier standard error", exit.errorOutput]]);
  assert.ok(
    !exit.timedOut && exit.code === 0,
    `the carrier did not stop cleanly (code ${exit.code}, signal ${exit.signal})\n${exit.errorOutput}`,
  );
}

/** Polls `check` until it answers true, up to `limitMs`; for waits the browser cannot express. */
export async function eventually(check, limitMs, what) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`gave up waiting: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
