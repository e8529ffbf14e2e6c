// The page's browser tests: Debian's Chromium driven by playwright-core, one
// browser for every test, against the test carrier (the real back end) and
// against the built page alone (the preview service).
//
//   node ui/e2e/run.mjs <carrier executable> [<built page folder>]
//
// The built page folder defaults to "ui" beside the carrier (build/ui). Each
// test starts and stops what it needs; the run ends with node's test summary
// and a non-zero exit when anything failed.

import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, describe } from "node:test";
import { chromium } from "playwright-core";
import { carrierTests } from "./carrier.e2e.mjs";
import { contentPageTests } from "./content-pages.e2e.mjs";
import { contentTests, shotContentTests } from "./content.e2e.mjs";
import { dropTests } from "./drop.e2e.mjs";
import { buildHarness } from "./lib/harness.mjs";
import { lookTests } from "./look.e2e.mjs";
import { packsTests } from "./packs.e2e.mjs";
import { onlineFakeTests } from "./online-fake.e2e.mjs";
import { serveFolder } from "./lib/static-server.mjs";
import { previewTests } from "./preview.e2e.mjs";
import { roadTests } from "./road.e2e.mjs";
import { sceneTests } from "./scene.e2e.mjs";
import { settingsTests } from "./settings.e2e.mjs";
import { teskPageTests } from "./tesk.e2e.mjs";
import { updateTests } from "./update.e2e.mjs";
import { walkTests } from "./walk.e2e.mjs";
// The community's web-API fake.
import { webApiFakeTests } from "./web-api-fake.e2e.mjs";
// The configs page against the web-API fake.
import { configsTests } from "./configs.e2e.mjs";
// The wardrobe against the online fake.
import { wardrobeTests } from "./wardrobe.e2e.mjs";

function fail(message) {
  console.error(`browser tests: ${message}`);
  process.exit(2);
}

function chromiumPath() {
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    return fail("no chromium on PATH (Debian's package \"chromium\")");
  }
}

const [carrierArg, pageArg] = process.argv.slice(2);
if (!carrierArg) fail("usage: node ui/e2e/run.mjs <carrier executable> [<built page folder>]");
const carrierPath = path.resolve(carrierArg);
const pageFolder = path.resolve(pageArg ?? path.join(path.dirname(carrierPath), "ui"));
if (!existsSync(carrierPath)) fail(`no carrier at ${carrierPath}`);
if (!existsSync(path.join(pageFolder, "index.html"))) fail(`no built page in ${pageFolder}`);

const harness = await buildHarness();
const pageServer = await serveFolder(pageFolder);
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  headless: true,
  // Everything the tests reach is on 127.0.0.1; a proxy from the environment must not see it.
  // WebGL on the CPU, so the backdrop and the figure draw on machines without a GPU.
  args: ["--no-proxy-server", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
});

after(async () => {
  await browser.close();
  await pageServer.close();
  await harness.remove();
});

// A few groups run side by side (TESK_BROWSER_JOBS, 2 unless set), each test
// with its own carrier and fakes; within a group the tests run in order, so
// each group says so rather than inherit the side-by-side run.
const jobs = Number(process.env.TESK_BROWSER_JOBS) || 2;
describe("browser tests", { concurrency: jobs }, () => {
  describe("carrier", { concurrency: false }, () => {
    carrierTests({ browser, harness, carrierPath });
  });
  describe("content", { concurrency: false }, () => {
    contentTests({ carrierPath });
  });
  describe("shotContent", { concurrency: false }, () => {
    shotContentTests({ carrierPath });
  });
  describe("preview", { concurrency: false }, () => {
    previewTests({ browser, harness, pageServer });
  });
  describe("drop", { concurrency: false }, () => {
    dropTests({ browser, pageServer });
  });
  // Screenshots go beside the window tests' ones, in the build tree.
  const screenshotDir = process.env.TESK_SCREENSHOT_DIR ?? path.join(path.dirname(carrierPath), "screenshots");
  describe("look", { concurrency: false }, () => {
    lookTests({ browser, harness, pageServer, carrierPath, screenshotDir });
  });
  // The test game comes from the same build tree as the carrier.
  const testGameDir = path.join(path.dirname(carrierPath), "tests", "fakes", "test_game");
  describe("road", { concurrency: false }, () => {
    roadTests({
      browser,
      carrierPath,
      screenshotDir,
      testGame: { jar: path.join(testGameDir, "test-game.jar"), runtime: path.join(testGameDir, "runtime") },
    });
  });
  describe("scene", { concurrency: false }, () => {
    sceneTests({ browser, pageServer, carrierPath, screenshotDir });
  });
  describe("packs", { concurrency: false }, () => {
    packsTests({ browser, carrierPath, screenshotDir });
  });
  // The online-service fake comes from the same build tree as the carrier.
  describe("onlineFake", { concurrency: false }, () => {
    onlineFakeTests({ onlineFakePath: path.join(path.dirname(carrierPath), "tesk-online-fake") });
  });
  // The web-API fake comes from the same build tree as the carrier.
  describe("webApiFake", { concurrency: false }, () => {
    webApiFakeTests({
      webApiFakePath: path.join(path.dirname(carrierPath), "tesk-web-api-fake"),
      onlineFakePath: path.join(path.dirname(carrierPath), "tesk-online-fake"),
      carrierPath,
    });
  });
  // The configs page runs against the same web-API fake.
  describe("configs", { concurrency: false }, () => {
    configsTests({ browser, carrierPath, webApiFakePath: path.join(path.dirname(carrierPath), "tesk-web-api-fake"), screenshotDir });
  });
  describe("settings", { concurrency: false }, () => {
    settingsTests({ browser, harness, pageServer, carrierPath, screenshotDir });
  });
  describe("contentPage", { concurrency: false }, () => {
    contentPageTests({ browser, carrierPath, screenshotDir });
  });
  describe("update", { concurrency: false }, () => {
    updateTests({ browser, carrierPath, screenshotDir });
  });
  describe("wardrobe", { concurrency: false }, () => {
    wardrobeTests({ browser, pageServer, carrierPath, screenshotDir });
  });
  // The community account page, against the online-service and web-API fakes of the same build tree.
  describe("teskPage", { concurrency: false }, () => {
    teskPageTests({
      browser,
      pageServer,
      screenshotDir,
      carrierPath,
      onlineFakePath: path.join(path.dirname(carrierPath), "tesk-online-fake"),
      webApiFakePath: path.join(path.dirname(carrierPath), "tesk-web-api-fake"),
    });
  });
});

// The longest walk last, alone.
walkTests({ browser, carrierPath });
