// The animated cape codec in Chromium beside the browser's own GIF decoder,
// on a 64-frame 512 x 256 GIF made by ImageMagick's convert: our reading and
// composing of every frame into pixels the page can read, against ImageDecoder
// with every frame's pixels read back through a canvas (an <img> decode where
// it is missing), runs taken in turn; and the whole conversion of the largest
// GIF a cape takes (16 such frames) into its PNG strip. Prints medians.
//
//   node ui/bench/cape-codec.bench.mjs

import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";
import { serveFolder } from "../e2e/lib/static-server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const codecDir = path.join(here, "../src/wardrobe/codec");
const RUNS = 9;

async function bundle(entry, options) {
  const result = await build({ entryPoints: [entry], bundle: true, write: false, logLevel: "silent", ...options });
  return result.outputFiles[0].text;
}

/** Frames with a moving pattern, so the encoder has real pictures to compress. */
function frames(count) {
  return Array.from({ length: count }, (_, index) => ({
    width: 512,
    height: 256,
    delay: 4,
    paint: (x, y) => {
      const band = ((x + index * 8) >> 5) + (y >> 5);
      return band % 3 === 0 ? [200, 40 + index * 3, 40, 255] : band % 3 === 1 ? [30, 90, 200, 255] : [(x ^ y) & 255, 160, 60, 255];
    },
  }));
}

const folder = await mkdtemp(path.join(tmpdir(), "tesk-codec-bench-"));
try {
  const gifsModule = path.join(folder, "test-gifs.mjs");
  await writeFile(gifsModule, await bundle(path.join(codecDir, "test-gifs.ts"), { platform: "node", format: "esm" }));
  const { magickGif } = await import(pathToFileURL(gifsModule).href);
  await writeFile(path.join(folder, "many.gif"), magickGif(frames(64)).bytes);
  await writeFile(path.join(folder, "largest.gif"), magickGif(frames(16)).bytes);
  await writeFile(path.join(folder, "codec.js"), await bundle(path.join(codecDir, "index.ts"), { platform: "browser", format: "iife", globalName: "capeCodec" }));
  await writeFile(path.join(folder, "index.html"), '<!doctype html><meta charset="utf-8"><script src="codec.js"></script>');

  const server = await serveFolder(folder);
  const chromiumPath = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-proxy-server"] });
  try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/`);
    const figures = await page.evaluate(async (runs) => {
      const bytesOf = async (name) => new Uint8Array(await (await fetch(name)).arrayBuffer());
      const many = await bytesOf("many.gif");
      const largest = await bytesOf("largest.gif");
      const middle = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
      const timed = async (run) => {
        const start = performance.now();
        await run();
        return performance.now() - start;
      };
      // Medians of runs taken in turn, so that a change of load weighs on both alike.
      const pairedMedians = async (first, second) => {
        const a = [];
        const b = [];
        for (let n = 0; n < runs; n++) {
          a.push(await timed(first));
          b.push(await timed(second));
        }
        return [middle(a), middle(b)];
      };
      const median = async (run) => {
        const times = [];
        for (let n = 0; n < runs; n++) times.push(await timed(run));
        return middle(times);
      };
      const { parseGif, composeParsed, convertGif } = window.capeCodec;
      const oursRun = () => composeParsed(parseGif(many)).frames;
      // The browser's decoder gives each composed frame as an image the page
      // cannot read; its pixels are read back through a canvas, as ours are
      // plain bytes the page holds.
      const readBack = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
      const pixelsOf = (image, width, height) => {
        // Sized once: a new size would make a new backing store every frame.
        if (readBack.canvas.width !== width || readBack.canvas.height !== height) {
          readBack.canvas.width = width;
          readBack.canvas.height = height;
        }
        readBack.clearRect(0, 0, width, height);
        readBack.drawImage(image, 0, 0);
        return readBack.getImageData(0, 0, width, height).data;
      };
      let browserWay = "ImageDecoder, pixels read back";
      let ours;
      let theirs;
      if (typeof ImageDecoder === "function") {
        [ours, theirs] = await pairedMedians(oursRun, async () => {
          const decoder = new ImageDecoder({ data: many, type: "image/gif" });
          await decoder.tracks.ready;
          const count = decoder.tracks.selectedTrack.frameCount;
          for (let index = 0; index < count; index++) {
            const { image } = await decoder.decode({ frameIndex: index });
            pixelsOf(image, image.displayWidth, image.displayHeight);
            image.close();
          }
          decoder.close();
        });
      } else {
        browserWay = "<img> decode, first frame read back";
        [ours, theirs] = await pairedMedians(oursRun, async () => {
          const image = new Image();
          image.src = URL.createObjectURL(new Blob([many], { type: "image/gif" }));
          await image.decode();
          pixelsOf(image, image.naturalWidth, image.naturalHeight);
          URL.revokeObjectURL(image.src);
        });
      }
      const whole = await median(() => convertGif(new Blob([largest], { type: "image/gif" })));
      return { manyBytes: many.length, largestBytes: largest.length, ours, theirs, browserWay, whole };
    }, RUNS);
    const ms = (value) => `${value.toFixed(1)} ms`;
    console.log(`cape codec, 64 frames of 512 x 256 (${figures.manyBytes} bytes), median of ${RUNS}, load average ${loadavg()[0].toFixed(1)}:`);
    console.log(`  our reading and composing   ${ms(figures.ours)}`);
    console.log(`  the browser's ${figures.browserWay}   ${ms(figures.theirs)}`);
    console.log(`  ratio ours / browser   ${(figures.ours / figures.theirs).toFixed(2)}x (goal <= 1.0x)`);
    console.log(`cape codec, the largest accepted GIF (16 frames of 512 x 256, ${figures.largestBytes} bytes):`);
    console.log(`  convertGif to the PNG strip   ${ms(figures.whole)}`);
  } finally {
    await browser.close();
    await server.close();
  }
} finally {
  await rm(folder, { recursive: true, force: true });
}
