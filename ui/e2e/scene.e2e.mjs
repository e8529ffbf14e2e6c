// The home stage in Chromium on the preview service: the figure in each of its
// actions and the backdrop in each camera mode (still frames, saved as
// screenshots a person can look through), the figure coming back after its
// WebGL context is lost, and low-spec mode without light rays (against the
// back end, which keeps the setting across a reload).

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { patchSettings } from "./lib/commands.mjs";
import { eventually, withCarrier, withPage } from "./lib/session.mjs";
import { backdropScreenshot, nextFrames } from "./lib/backdrop.mjs";
import { markAsShellPage } from "./lib/shell-page.mjs";

const ACTIONS = [
  "idle",
  "walk",
  "run",
  "wave",
  "cheer",
  "dance",
  "crouch",
  "sit",
  "rummage",
  "hit",
  "swim",
  "fly",
  "flaunt",
  "elytra",
];
const VIEWPORT = { width: 1500, height: 900 };
const READY_LIMIT_MS = 120_000;
/** The figure's canvas is 800 x 808 CSS pixels; its feet stand on row 593 of the middle column. */
const FOOT = { x: 400, y: 593 };

async function openStage(page, origin, query) {
  await page.setViewportSize(VIEWPORT);
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => window.__ready === true, null, { timeout: READY_LIMIT_MS });
}

/**
 * What the figure's canvas holds (it keeps its drawing buffer in still mode), read at
 * half its CSS size: the drawn pixels' count and bounds in CSS pixels, and a coarse
 * mask of where they are, which tells two poses apart.
 */
function readFigure(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("avatar");
    if (!canvas || canvas.hidden) return null;
    const width = 400;
    const height = 404;
    const copy = new OffscreenCanvas(width, height).getContext("2d", { willReadFrequently: true });
    copy.drawImage(canvas, 0, 0, width, height);
    const { data } = copy.getImageData(0, 0, width, height);
    let drawn = 0;
    let left = width;
    let right = -1;
    let top = height;
    let bottom = -1;
    const cells = new Uint8Array(25 * 25);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (data[(y * width + x) * 4 + 3] < 128) continue;
        drawn += 1;
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
        cells[Math.floor((y * 25) / height) * 25 + Math.floor((x * 25) / width)] = 1;
      }
    }
    return {
      drawn: drawn * 4,
      box: { left: left * 2, right: right * 2, top: top * 2, bottom: bottom * 2 },
      mask: cells.join(""),
    };
  });
}

/** The figure is drawn and stands on the stage's foot point. */
function assertStandsAtFoot(figure, what) {
  assert.ok(figure, `${what}: the figure's canvas is shown`);
  assert.ok(figure.drawn > 20_000, `${what}: the figure is drawn (${figure.drawn} px)`);
  const { box } = figure;
  const where = JSON.stringify(box);
  assert.ok(box.left < FOOT.x && box.right > FOOT.x, `${what}: the figure spans the foot column (${where})`);
  assert.ok(Math.abs(box.bottom - FOOT.y) < 90, `${what}: the figure's lowest point is near the foot row (${box.bottom})`);
}

/**
 * The backdrop alone (everything above it hidden for a moment), read from a screenshot:
 * its mean brightness 0..255 and its sharpness, the mean difference between neighbours.
 */
async function readBackdrop(page) {
  const picture = await backdropScreenshot(page);
  return page.evaluate(async (base64) => {
    const blob = await (await fetch(`data:image/png;base64,${base64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const { width, height } = bitmap;
    const context = new OffscreenCanvas(width, height).getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, width, height);
    const light = (index) => 0.299 * data[index] + 0.587 * data[index + 1] + 0.114 * data[index + 2];
    let sum = 0;
    let edges = 0;
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width - 1; x += 1) {
        const here = light((y * width + x) * 4);
        sum += here;
        edges += Math.abs(here - light((y * width + x + 1) * 4));
      }
    }
    const count = height * (width - 1);
    return { brightness: sum / count, sharpness: edges / count };
  }, picture);
}

function rootState(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const figure = document.getElementById("avatar");
    return {
      page: root.dataset.page,
      dock: root.dataset.dock,
      act: root.hasAttribute("data-act"),
      figureOpacity: figure ? Number(getComputedStyle(figure).opacity) : null,
      railShown: Boolean(document.querySelector(".studio-acts:not([hidden])")),
      railWide: Boolean(document.querySelector(".studio-acts.wide")),
    };
  });
}


/** Notes every change of the figure's cape marks as it happens, so a quick state is not missed. */
function watchCape(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("avatar");
    window.__capeSeen = [];
    const note = () => {
      const mark = `${canvas.dataset.cape ?? ""}|${canvas.dataset.capeFrame ?? ""}|${"capeElytra" in canvas.dataset}`;
      if (window.__capeSeen.at(-1) !== mark) window.__capeSeen.push(mark);
    };
    note();
    new MutationObserver(note).observe(canvas, { attributes: true });
  });
}

/** Marks seen since the last call, as [phase, frame, elytra]. */
async function capeSeen(page) {
  const seen = await page.evaluate(() => window.__capeSeen.splice(0));
  return seen.map((mark) => mark.split("|"));
}

function waitForCape(page, phase, extra = "true") {
  return page.waitForFunction(
    ([wanted, more]) => {
      const canvas = document.getElementById("avatar");
      return canvas?.dataset.cape === wanted && new Function("canvas", `return ${more}`)(canvas);
    },
    [phase, extra],
    { timeout: 30_000 },
  );
}

/**
 * Puts a cape drawn in the page on the figure: `frames` frames stacked in one strip
 * (each a colour of `colours`), the wing area painted when `wings` is set.
 */
function putCape(page, { colours, delays = null, wings = false }) {
  return page.evaluate(
    async ({ colours, delays, wings }) => {
      const canvas = document.createElement("canvas");
      canvas.width = 64;
      canvas.height = 32 * colours.length;
      const context = canvas.getContext("2d");
      colours.forEach((colour, index) => {
        context.fillStyle = "#202020";
        context.fillRect(0, index * 32, 64, 32);
        context.fillStyle = colour;
        context.fillRect(1, index * 32 + 1, 10, 16);
        if (wings) {
          context.fillStyle = "#f0c020";
          context.fillRect(24, index * 32 + 2, 20, 20);
        }
      });
      const animation = delays ? { frames: colours.length, frameWidth: 64, frameHeight: 32, delays } : null;
      await window.__figure.current.setCape({ src: canvas.toDataURL("image/png"), animation });
    },
    { colours, delays, wings },
  );
}

export function sceneTests({ browser, pageServer, carrierPath, screenshotDir }) {
  test("__ready is set on the home page, in still mode only once the figure stands", () =>
    withPage(browser, async (page) => {
      await openStage(page, pageServer.origin, "");
      assert.equal(await page.evaluate(() => document.documentElement.dataset.page), "home");

      await openStage(page, pageServer.origin, "?still");
      assertStandsAtFoot(await readFigure(page), "at __ready");
    }));

  test("each of the 14 actions is picked on the rail and drawn as its own still pose", () =>
    withPage(browser, async (page) => {
      await mkdir(screenshotDir, { recursive: true });
      await openStage(page, pageServer.origin, "?still");
      const masks = new Map();
      // The figure starts in idle; each later pick is waited for until the canvas shows a new pose.
      let previous = (await readFigure(page))?.mask;
      for (const name of ACTIONS) {
        const button = page.locator(`.studio-acts button[data-action="${name}"]`);
        await button.click();
        await page.locator(`.studio-acts button.on[data-action="${name}"][aria-pressed="true"]`).waitFor();
        await nextFrames(page);
        let figure = await readFigure(page);
        for (let deadline = Date.now() + 10_000; name !== "idle" && figure?.mask === previous && Date.now() < deadline; ) {
          await nextFrames(page);
          figure = await readFigure(page);
        }
        previous = figure?.mask;
        assertStandsAtFoot(figure, name);
        masks.set(name, figure.mask);
        await page.screenshot({ path: path.join(screenshotDir, `scene-action-${name}.png`) });
      }
      assert.equal(await page.locator(".studio-acts button.on").count(), 1, "one action is current");
      // A picked rummage is a pose, not a task: the stage does not move the figure for it.
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-act")), false);
      const alike = ACTIONS.flatMap((a, i) =>
        ACTIONS.slice(i + 1)
          .filter((b) => masks.get(a) === masks.get(b))
          .map((b) => `${a}=${b}`),
      );
      assert.deepEqual(alike, [], "every action draws a pose of its own");
    }));

  test("the chosen action keeps its highlight after the language changes on another page", () =>
    withPage(browser, async (page) => {
      await openStage(page, pageServer.origin, "?still");
      await page.locator('.studio-acts button[data-action="wave"]').click();
      const markOnChosen = () =>
        page.evaluate(() => {
          const mark = document.querySelector(".studio-acts .act-mark")?.getBoundingClientRect();
          const chosen = document.querySelector(".studio-acts button.on")?.getBoundingClientRect();
          return Boolean(mark && chosen && mark.height > 0 && Math.abs(mark.top - chosen.top) < 1 && Math.abs(mark.height - chosen.height) < 1);
        });
      await eventually(markOnChosen, 10_000, "the highlight under the chosen action");
      await page.locator('.nav-item[data-page="lang"]').click();
      await page.locator(".row.lang:not(.on)").first().click();
      await page.locator(".row.lang.on").first().waitFor();
      await page.locator('.nav-item[data-page="home"]').click();
      await page.locator(".studio-acts:not([hidden])").waitFor();
      await eventually(markOnChosen, 10_000, "the highlight under the chosen action after the language change");
    }));

  test("the backdrop's camera follows the page, the dock and the wardrobe", async () => {
    await mkdir(screenshotDir, { recursive: true });
    const shoot = async (page, mode, query) => {
      await openStage(page, pageServer.origin, query);
      await page.screenshot({ path: path.join(screenshotDir, `scene-camera-${mode}.png`) });
      return { state: await rootState(page), backdrop: await readBackdrop(page), figure: await readFigure(page) };
    };
    const seen = {};
    await withPage(browser, async (page) => {
      seen.home = await shoot(page, "home", "?still");
      seen.page = await shoot(page, "page", "?still&page=logs");
      seen.launch = await shoot(page, "launch", "?still&state=check");
      seen.run = await shoot(page, "run", "?still&state=run");
      seen.studio = await shoot(page, "studio", "?still&studio");
    });
    const { home, launch, run } = seen;
    const behindPage = seen.page;

    assert.deepEqual(
      { page: home.state.page, dock: home.state.dock, act: home.state.act, rail: home.state.railShown },
      { page: "home", dock: "idle", act: false, rail: true },
    );
    assert.equal(home.state.figureOpacity, 1);
    assert.ok(home.backdrop.brightness > 40, `the home photo is lit (${home.backdrop.brightness})`);

    // Behind another page the photo is blurred and dimmed, and the figure is gone.
    assert.equal(behindPage.state.page, "logs");
    assert.equal(behindPage.state.figureOpacity, 0);
    const pageAgainstHome = JSON.stringify([behindPage.backdrop, home.backdrop]);
    assert.ok(behindPage.backdrop.sharpness < home.backdrop.sharpness * 0.6, pageAgainstHome);
    assert.ok(behindPage.backdrop.brightness < home.backdrop.brightness * 0.8, pageAgainstHome);

    // While the game is prepared the figure rummages as a task, the photo closer and sharp.
    assert.deepEqual(
      { dock: launch.state.dock, act: launch.state.act, rail: launch.state.railShown },
      { dock: "check", act: true, rail: false },
    );
    assertStandsAtFoot(launch.figure, "launch");
    const launchAgainstPage = JSON.stringify([launch.backdrop, behindPage.backdrop]);
    assert.ok(launch.backdrop.sharpness > behindPage.backdrop.sharpness * 1.5, launchAgainstPage);
    assert.ok(launch.backdrop.brightness < home.backdrop.brightness, JSON.stringify([launch.backdrop, home.backdrop]));

    // While the game runs the figure has left and the photo is blurred and darker still.
    assert.deepEqual({ dock: run.state.dock, act: run.state.act }, { dock: "run", act: false });
    assert.equal(run.state.figureOpacity, 0);
    assert.ok(run.backdrop.sharpness < home.backdrop.sharpness * 0.6, JSON.stringify([run.backdrop, home.backdrop]));
    assert.ok(run.backdrop.brightness < launch.backdrop.brightness * 0.75, JSON.stringify([run.backdrop, launch.backdrop]));

    const studio = seen.studio;
    assert.ok(studio.state.railWide, "the studio flag opens the wardrobe and its rail widens");
    // In the wardrobe the photo is framed around the figure, a little soft and dimmed.
    assert.ok(studio.figure && studio.figure.drawn > 20_000, "the figure is drawn in the wardrobe");
    assert.ok(studio.backdrop.sharpness < home.backdrop.sharpness, JSON.stringify([studio.backdrop, home.backdrop]));
    assert.ok(studio.backdrop.brightness < home.backdrop.brightness, JSON.stringify([studio.backdrop, home.backdrop]));
  });

  test("a cape grows onto the figure, plays its frames, burns away and turns into elytra", () =>
    withPage(browser, async (page) => {
      await mkdir(screenshotDir, { recursive: true });
      await openStage(page, pageServer.origin, "");
      await page.waitForFunction(() => window.__figure?.current && !document.getElementById("avatar").hidden, null, {
        timeout: READY_LIMIT_MS,
      });
      // The page may already have put the worn cape on; either way the figure marks its state.
      await page.waitForFunction(() => ["none", "worn"].includes(document.getElementById("avatar").dataset.cape), null, {
        timeout: 30_000,
      });
      await watchCape(page);
      // Transitions play only while the wardrobe is open; it turns the figure's back to the camera.
      await page.evaluate(() => window.__figure.current.setStudio(true));

      await putCape(page, { colours: ["#e03030"] });
      await waitForCape(page, "worn");
      const arrival = (await capeSeen(page)).map(([phase]) => phase);
      assert.deepEqual(arrival.slice(-2), ["arriving", "worn"], `the new cape arrives first (${arrival})`);
      await page.screenshot({ path: path.join(screenshotDir, "scene-cape-worn.png") });

      // Frames longer than a slow software-drawn frame, so each one is drawn at least once per loop.
      await putCape(page, { colours: ["#e03030", "#3060e0"], delays: [40, 60] });
      // Two full loops: frame 0, frame 1, frame 0, frame 1.
      await page.waitForFunction(
        () => window.__capeSeen.map((mark) => mark.split("|")[1]).join("").includes("0101"),
        null,
        { timeout: 30_000 },
      );
      await waitForCape(page, "worn", "canvas.dataset.capeFrame === '1'");
      await page.screenshot({ path: path.join(screenshotDir, "scene-cape-animated.png") });
      await capeSeen(page);

      // Holding delete halfway burns the lower part; letting go brings it back.
      await page.evaluate(() => window.__figure.current.erodeCape(0.5));
      await waitForCape(page, "eroding");
      await page.screenshot({ path: path.join(screenshotDir, "scene-cape-eroding.png") });
      await page.evaluate(() => window.__figure.current.erodeCape(0));
      await waitForCape(page, "worn");
      await page.evaluate(() => window.__figure.current.breakCape());
      await waitForCape(page, "broken");

      await putCape(page, { colours: ["#30a040"] });
      await waitForCape(page, "worn");
      await capeSeen(page);
      await page.evaluate(() => window.__figure.current.setCape(null));
      await waitForCape(page, "none");
      const removal = (await capeSeen(page)).map(([phase]) => phase);
      assert.deepEqual(removal.slice(-2), ["removing", "none"], `the cape burns away first (${removal})`);

      // A cape with its own elytra art becomes elytra in flight; a plain one stays a cape.
      await putCape(page, { colours: ["#3060e0"] });
      await page.evaluate(() => window.__figure.current.setAction("fly"));
      await waitForCape(page, "worn");
      await capeSeen(page);
      await putCape(page, { colours: ["#3060e0"], wings: true });
      await waitForCape(page, "worn", "'capeElytra' in canvas.dataset");
      await page.screenshot({ path: path.join(screenshotDir, "scene-cape-elytra.png") });
      const flight = await capeSeen(page);
      assert.ok(flight.every(([phase]) => phase !== "none"), "the cape never leaves the figure while it swaps");
    }));

  test("a lost WebGL context hides the figure, which comes back on a fresh canvas seconds later", () =>
    withPage(browser, async (page) => {
      await openStage(page, pageServer.origin, "?still");
      assertStandsAtFoot(await readFigure(page), "before the loss");
      // The moments are noted by the page as they happen, so a slow test sees them as they were.
      await page.evaluate(() => {
        const canvas = document.getElementById("avatar");
        const moments = { lost: 0, hidden: null, back: null };
        window.__lostCanvas = canvas;
        window.__moments = moments;
        const note = () => {
          const now = document.getElementById("avatar");
          if (moments.hidden === null && canvas.hidden && document.getElementById("ashadow").hidden)
            moments.hidden = performance.now();
          if (moments.back === null && now && now !== canvas && !now.hidden) moments.back = performance.now();
        };
        new MutationObserver(note).observe(document, { subtree: true, childList: true, attributes: true });
        const gl = canvas.getContext("webgl2") ?? canvas.getContext("webgl");
        moments.lost = performance.now();
        gl.getExtension("WEBGL_lose_context").loseContext();
      });
      await page.waitForFunction(() => window.__moments.back !== null, null, { timeout: 30_000 });
      const { lost, hidden, back } = await page.evaluate(() => window.__moments);
      assert.ok(hidden !== null && hidden < back, "the figure and its shadow are hidden first");
      assert.ok(back - lost >= 1_500, `and stay away for a while (${back - lost} ms)`);
      // The fresh canvas draws its frame once its skin has loaded.
      await eventually(async () => ((await readFigure(page))?.drawn ?? 0) > 20_000, 20_000, "the figure drawn again");
      assertStandsAtFoot(await readFigure(page), "after the rebuild");
      assert.equal(await page.evaluate(() => window.__lostCanvas.isConnected), false, "the lost canvas is gone");
    }));

  test("low-spec mode mounts no light rays", () =>
    withCarrier(carrierPath, (carrier) =>
      withPage(browser, async (page) => {
        await page.addInitScript(markAsShellPage);
        const rays = () =>
          page.evaluate(() => ({
            rays: document.querySelectorAll("canvas.fx-rays").length,
            lowSpec: document.documentElement.hasAttribute("data-lowspec"),
          }));
        await openStage(page, carrier.origin, "");
        assert.deepEqual(await rays(), { rays: 1, lowSpec: false }, "the home page has its rays");

        await patchSettings(carrier.origin, { lowSpec: true });
        await openStage(page, carrier.origin, "");
        assert.deepEqual(await rays(), { rays: 0, lowSpec: true });
        // Outside still mode the figure arrives after __ready; low-spec mode keeps it.
        await page.waitForFunction(() => !document.getElementById("avatar").hidden, null, { timeout: READY_LIMIT_MS });
      }),
    ));
}
