// The harness page (ui/e2e/harness.html) built with Vite into a temporary
// folder, and served under any origin a test uses by answering its requests
// from that folder: the harness then shares the origin, and so the commands
// and the event stream, of the carrier or the static page server.

import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { buildSettingsDefine } from "../../scripts/build-settings.mjs";
import { contentType } from "./content-types.mjs";

const E2E_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const HARNESS_BASE = "/_e2e/";

/** Builds the harness; answers { folder, remove() }. */
export async function buildHarness() {
  const folder = await mkdtemp(path.join(tmpdir(), "tesk-e2e-harness-"));
  await build({
    configFile: false,
    root: E2E_DIR,
    base: HARNESS_BASE,
    logLevel: "warn",
    esbuild: { jsx: "automatic" },
    define: buildSettingsDefine(),
    build: {
      outDir: folder,
      emptyOutDir: true,
      target: "es2022",
      rollupOptions: { input: path.join(E2E_DIR, "harness.html") },
    },
  });
  return { folder, remove: () => rm(folder, { recursive: true, force: true }) };
}

/**
 * Answers every request of `page` under origin + HARNESS_BASE from the built
 * harness, and opens the harness page at origin with `query`.
 */
export async function openHarness(page, harness, origin, query = "") {
  await page.route(`${origin}${HARNESS_BASE}**`, async (route) => {
    const wanted = new URL(route.request().url()).pathname.slice(HARNESS_BASE.length);
    const file = path.resolve(harness.folder, wanted);
    if (!file.startsWith(harness.folder + path.sep)) return route.fulfill({ status: 404, body: "not found" });
    try {
      await route.fulfill({ status: 200, contentType: contentType(file), body: await readFile(file) });
    } catch {
      await route.fulfill({ status: 404, body: "not found" });
    }
  });
  await page.goto(`${origin}${HARNESS_BASE}harness.html${query}`);
  await page.waitForFunction(() => window.harnessReady === true);
}
