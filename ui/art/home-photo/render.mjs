// Renders the home photo: serves the ui folder on 127.0.0.1, opens scene.html
// in Debian's Chromium (WebGL through SwiftShader), lets the page render the
// room and hand back a JPEG, and writes it to ui/src/assets/home-photo.jpg.
//
//   node ui/art/home-photo/render.mjs [--out <file.jpg>] [--quick]
//
// --quick renders at half the working size, for trying out changes.

import { writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serveFolder } from "../../e2e/lib/static-server.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const UI = path.resolve(HERE, "../..");

function option(name) {
  const at = process.argv.indexOf(name);
  return at < 0 ? undefined : process.argv[at + 1];
}

const out = path.resolve(option("--out") ?? path.join(UI, "src/assets/home-photo.jpg"));
const quick = process.argv.includes("--quick");

const server = await serveFolder(UI);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-proxy-server", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
});
try {
  const page = await browser.newPage();
  page.on("console", (message) => console.log(`page: ${message.text()}`));
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${server.origin}/art/home-photo/scene.html${quick ? "?quick" : ""}`);
  await page.waitForFunction(() => typeof window.renderPhoto === "function", null, { timeout: 60_000 });
  const started = Date.now();
  const dataUrl = await page.evaluate(() => window.renderPhoto());
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64");
  await writeFile(out, bytes);
  console.log(`wrote ${out} (${bytes.length} bytes) in ${((Date.now() - started) / 1000).toFixed(1)} s`);
} finally {
  await browser.close();
  await server.close();
}
