// The animated cape codec in Chromium beside the browser's own GIF decoder,
// on a 64-frame 512 x 256 GIF made by ImageMagick's convert: our reading and
// composing of every frame against ImageDecoder (an <img> decode where it is
// missing), and the whole conversion of the largest GIF a cape takes (16 such
// frames) into its PNG strip. Prints the median of a few runs of each.
//
//   node ui/bench/cape-codec.bench.mjs

import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";
import { serveFolder } from "../e2e/lib/static-server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const codecDir = path.join(here, "../src/wardrobe/codec");
const RUNS = 5;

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
      const median = async (run) => {
        const times = [];
        for (let n = 0; n < runs; n++) {
          const start = performance.now();
          await run();
          times.push(performance.now() - start);
        }
        times.sort((a, b) => a - b);
        return times[Math.floor(times.length / 2)];
      };
      const { parseGif, composeParsed, convertGif } = window.capeCodec;
      const ours = await median(() => composeParsed(parseGif(many)).frames);
      let browserWay = "ImageDecoder";
      let theirs;
      if (typeof ImageDecoder === "function") {
        theirs = await median(async () => {
          const decoder = new ImageDecoder({ data: many, type: "image/gif" });
          await decoder.tracks.ready;
          const count = decoder.tracks.selectedTrack.frameCount;
          for (let index = 0; index < count; index++) (await decoder.decode({ frameIndex: index })).image.close();
          decoder.close();
        });
      } else {
        browserWay = "<img> decode (first frame only)";
        theirs = await median(async () => {
          const image = new Image();
          image.src = URL.createObjectURL(new Blob([many], { type: "image/gif" }));
          await image.decode();
          URL.revokeObjectURL(image.src);
        });
      }
      const whole = await median(() => convertGif(new Blob([largest], { type: "image/gif" })));
      return { manyBytes: many.length, largestBytes: largest.length, ours, theirs, browserWay, whole };
    }, RUNS);
    const ms = (value) => `${value.toFixed(1)} ms`;
    console.log(`cape codec, 64 frames of 512 x 256 (${figures.manyBytes} bytes), median of ${RUNS}:`);
    console.log(`  our reading and composing   ${ms(figures.ours)}`);
    console.log(`  the browser's ${figures.browserWay}   ${ms(figures.theirs)}`);
    console.log(`cape codec, the largest accepted GIF (16 frames of 512 x 256, ${figures.largestBytes} bytes):`);
    console.log(`  convertGif to the PNG strip   ${ms(figures.whole)}`);
  } finally {
    await browser.close();
    await server.close();
  }
} finally {
  await rm(folder, { recursive: true, force: true });
}
