// The test game (tests/fakes/test_game, built by CMake) as a game release: its
// small Java runtime as "java" and its jar as both game jars, described by a
// manifest that a file host serves; a game folder laid out from it; and the
// script the test game follows when the launcher starts it ("test-game.txt" in
// its working folder, the game folder).

import { createHash } from "node:crypto";
import { createReadStream } from "node:fs";
import { copyFile, mkdir, readdir, stat, writeFile } from "node:fs/promises";
import path from "node:path";

// The only platform this build of the back end installs.
const PLATFORM = "linux-x64";

async function sha256Of(file) {
  const hash = createHash("sha256");
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest("hex");
}

async function describe(relative, source) {
  return { path: relative, source, size: (await stat(source)).size, sha256: await sha256Of(source) };
}

/**
 * The release made of `testGame` ({ jar, runtime }): a list of { path (in the
 * game folder), source (on this disk), size, sha256 }.
 */
export async function testGameRelease({ jar, runtime }) {
  const entries = await readdir(runtime, { recursive: true, withFileTypes: true });
  const files = [];
  for (const entry of entries) {
    if (!entry.isFile()) continue;
    const source = path.join(entry.parentPath ?? entry.path, entry.name);
    files.push(await describe(`java/${path.relative(runtime, source).split(path.sep).join("/")}`, source));
  }
  files.push(await describe("minecraft/1.8.9.jar", jar));
  files.push(await describe("minecraft/TeskClient_special.jar", jar));
  return files.sort((a, b) => a.path.localeCompare(b.path));
}

/** Serves the release's manifest at /manifest.json and its files under /files/ on `host`; answers the manifest's address. */
export function serveRelease(host, release) {
  for (const file of release) host.serveFile(`/files/${file.path}`, file.source, file.size);
  host.serveJson("/manifest.json", {
    version: "1.0.0",
    platform: PLATFORM,
    channel: "stable-runtime",
    baseUrl: `${host.origin}/files`,
    files: release.map(({ path: where, size, sha256 }) => ({ path: where, url: where, sha256, size, executable: false })),
  });
  return `${host.origin}/manifest.json`;
}

/** Copies the release into the game folder `root`, all but the paths in `leaveOut`; file modes are kept. */
export async function layOutRelease(root, release, leaveOut = []) {
  for (const file of release) {
    if (leaveOut.includes(file.path)) continue;
    const target = path.join(root, ...file.path.split("/"));
    await mkdir(path.dirname(target), { recursive: true });
    await copyFile(file.source, target);
  }
}

/** What the test game does when the launcher starts it from the game folder `root`: one command a line. */
export function writeGameScript(root, commands) {
  return writeFile(path.join(root, "test-game.txt"), commands.map((command) => `${command}\n`).join(""));
}
