// The page and the page's bridge against the carrier, the real back end over HTTP.

import assert from "node:assert/strict";
import { test } from "node:test";
import { openHarness } from "./lib/harness.mjs";
import { command, openPage } from "./lib/commands.mjs";
import { postJson } from "./lib/http.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";

const dockOf = (page) => page.evaluate(() => document.documentElement.dataset.dock);

export function carrierTests({ browser, harness, carrierPath }) {
  test("the page boots against the back end and shows what boot answered", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        const boot = await command(carrier.origin, "boot");
        await openPage(page, carrier.origin);
        assert.equal(await page.locator("#stage").getAttribute("data-booted"), boot.version);
        assert.equal(await dockOf(page), "idle");
      }),
    ));

  test("an event emitted in the back end reaches the page through the event stream", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        await openPage(page, carrier.origin);
        // The stream connects some time after the first render and sees only
        // later events, so the event is sent again until the page shows it.
        const emitUntilDock = (payload, dock) =>
          eventually(
            async () => {
              const sent = await postJson(`${carrier.origin}/_test/emit/launch-event`, payload);
              assert.equal(sent.status, 200, sent.body);
              return (await dockOf(page)) === dock;
            },
            10_000,
            `the launch dock showing "${dock}" after ${JSON.stringify(payload)}`,
          );
        await emitUntilDock({ type: "running" }, "run");
        await emitUntilDock({ type: "exited", code: 0 }, "idle");
      }),
    ));

  test("a failing command rejects with the plain {code, detail} record", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        await openHarness(page, harness, carrier.origin);
        const outcome = await page.evaluate(async () => {
          try {
            return { resolved: await window.harness.shell.switchAccount("nobody") };
          } catch (failure) {
            return {
              isError: failure instanceof Error,
              plainObject: Object.getPrototypeOf(failure) === Object.prototype,
              rejection: failure,
            };
          }
        });
        assert.deepEqual(outcome, {
          isError: false,
          plainObject: true,
          rejection: { code: "account.notFound", detail: null },
        });
      }),
    ));

  test("installPack sends the file's exact bytes and its name decoded", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        await openHarness(page, harness, carrier.origin);
        const outcome = await page.evaluate(async () => {
          // Every byte value, CR/LF and NUL included, over more than one read buffer.
          const bytes = new Uint8Array(3 * 1024 * 1024 + 17);
          let seed = 0x2545f491;
          for (let i = 0; i < bytes.length; i++) {
            seed ^= seed << 13;
            seed ^= seed >>> 17;
            seed ^= seed << 5;
            bytes[i] = i < 256 ? i : seed & 0xff;
          }
          const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
          const sha256 = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
          const file = new File([bytes], "ü pack 1.zip", { type: "application/zip" });
          const answer = await window.harness.echoingShell.installPack(file);
          return { sent: { size: bytes.length, sha256, name: file.name }, answer };
        });
        assert.deepEqual(outcome.answer, outcome.sent);
      }),
    ));
}
