// The browser tests' few words with the back end and the page: a command and
// its answer, the settings changed, and a page opened and booted.

import assert from "node:assert/strict";
import { postJson } from "./http.mjs";
import { markAsShellPage } from "./shell-page.mjs";

/** How long a page may take to boot on a busy machine. */
export const BOOT_LIMIT_MS = 15_000;

/** The launcher window's usual size. */
export const WINDOW_SIZE = { width: 1500, height: 900 };

/** Runs the command `name` on the back end at `origin`; answers { status, body } with the body read as JSON where it is. */
export async function commandAnswer(origin, name, args = {}) {
  const answer = await postJson(`${origin}/_cmd/${name}`, args);
  try {
    return { status: answer.status, body: JSON.parse(answer.body) };
  } catch {
    return answer;
  }
}

/** Runs the command `name` and answers its reply; anything but success fails the test. */
export async function command(origin, name, args = {}) {
  const { status, body } = await commandAnswer(origin, name, args);
  assert.equal(status, 200, `${name}: ${JSON.stringify(body)}`);
  return body;
}

/** Changes the given settings on the back end at `origin` (its `boot` settings with `patch` laid over, saved). */
export async function patchSettings(origin, patch) {
  const { config } = await command(origin, "boot");
  await command(origin, "save_config", { config: { ...config, ...patch } });
}

/** The page in English, whatever the machine's language. */
export const useEnglish = (origin) => patchSettings(origin, { language: "en_us" });

/** An init script: the software renderer would otherwise suggest low-spec mode in a toast. */
export function skipLowSpecSuggestion() {
  localStorage.setItem("tesk.lowSpecSuggested", "1");
}

/** Waits until the page has booted. */
export const waitForBoot = (page, timeout = BOOT_LIMIT_MS) => page.locator("#stage[data-booted]").waitFor({ timeout });

/**
 * Opens the page at `origin` with `query` ("?page=skins") as the launcher's window would (unless `shell`
 * is false) and waits for the boot, then for `ready` where given. `viewport` sets the window size,
 * `reducedMotion` asks for reduced motion, and `scripts` run before any page script.
 */
export async function openPage(
  page,
  origin,
  { query = "", viewport, reducedMotion = false, shell = true, scripts = [], ready, timeout = BOOT_LIMIT_MS } = {},
) {
  if (viewport) await page.setViewportSize(viewport);
  if (reducedMotion) await page.emulateMedia({ reducedMotion: "reduce" });
  if (shell) await page.addInitScript(markAsShellPage);
  for (const script of scripts) await page.addInitScript(script);
  await page.goto(`${origin}/${query}`);
  await waitForBoot(page, timeout);
  if (ready) await page.locator(ready).first().waitFor({ timeout });
}
