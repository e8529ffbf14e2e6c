// The built carrier as a child of a browser test: started on port 0 with its
// data, game and home folders in a fresh temporary folder, its address read
// from its first line, and stopped with SIGTERM, which it must answer with a
// clean exit. firstLine and exitOf serve the other test programs too.

import { spawn } from "node:child_process";
import { mkdtemp, mkdir, open, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const START_LIMIT_MS = 20_000;
const STOP_LIMIT_MS = 10_000;

export function firstLine(child, limitMs) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => finish(new Error(`no address within ${limitMs} ms`)), limitMs);
    const onData = (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) finish(null, text.slice(0, end));
    };
    const onExit = (code, signal) => finish(new Error(`ended before printing its address (code ${code}, signal ${signal})`));
    function finish(error, line) {
      clearTimeout(timer);
      child.stdout.off("data", onData);
      child.off("exit", onExit);
      if (error) reject(error);
      else resolve(line);
    }
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", onData);
    child.on("exit", onExit);
  });
}

export function exitOf(child, limitMs) {
  if (child.exitCode !== null || child.signalCode !== null)
    return Promise.resolve({ code: child.exitCode, signal: child.signalCode, timedOut: false });
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      resolve({ code: null, signal: "SIGKILL", timedOut: true });
    }, limitMs);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, timedOut: false });
    });
  });
}

// Where the maker's services are when a test names no fake: nothing listens there.
const NO_SERVICE = "http://127.0.0.1:9";
// Every host the back end talks to, so that no test reaches past this machine.
const NO_SERVICES = Object.fromEntries(
  [
    "TESK_ONLINE_URL",
    "TESK_WEB_API_URL",
    "TESK_JOIN_URL",
    "TESK_TEXTURE_URL",
    "TESK_MICROSOFT_URL",
    "TESK_XBOX_USER_URL",
    "TESK_XBOX_XSTS_URL",
    "TESK_MINECRAFT_URL",
    "TESK_GAME_MANIFEST_URL",
    "TESK_UPDATE_URL",
    "TESK_CHANGELOG_URL",
  ].map((name) => [name, NO_SERVICE]),
);

/**
 * Starts the carrier at `carrierPath`, with `env` added to its environment
 * (service addresses, for example) and `args` after its port. Answers { origin, root, dataRoot, gameRoot,
 * errorOutput(), stop() }; stop() ends it, removes its folder and answers how it exited.
 */
export async function startCarrier(carrierPath, { env = {}, args = [] } = {}) {
  const root = await mkdtemp(path.join(tmpdir(), "tesk-e2e-"));
  for (const folder of ["data", "game", "home"]) await mkdir(path.join(root, folder));
  const errorFile = path.join(root, "carrier.err");
  const errorHandle = await open(errorFile, "w");
  const child = spawn(carrierPath, ["--port", "0", ...args], {
    env: {
      ...process.env,
      TESK_DATA_ROOT: path.join(root, "data"),
      TESK_GAME_ROOT: path.join(root, "game"),
      HOME: path.join(root, "home"),
      // The services stay on this machine: a closed loopback port unless the
      // test names its fake (the beta service's base ends in "/").
      ...NO_SERVICES,
      TESK_BETA_URL: `${NO_SERVICE}/`,
      ...env,
    },
    stdio: ["ignore", "pipe", errorHandle.fd],
  });
  await errorHandle.close();
  const errorOutput = () => readFile(errorFile, "utf8").catch(() => "");

  let origin;
  try {
    origin = await firstLine(child, START_LIMIT_MS);
  } catch (error) {
    child.kill("SIGKILL");
    const output = await errorOutput();
    await rm(root, { recursive: true, force: true });
    throw new Error(`the carrier ${carrierPath} did not start: ${error.message}\n${output}`);
  }

  let stopped = null;
  return {
    origin,
    root,
    dataRoot: path.join(root, "data"),
    gameRoot: path.join(root, "game"),
    errorOutput,
    stop() {
      stopped ??= (async () => {
        child.kill("SIGTERM");
        const exit = await exitOf(child, STOP_LIMIT_MS);
        exit.errorOutput = await errorOutput();
        await rm(root, { recursive: true, force: true });
        return exit;
      })();
      return stopped;
    },
  };
}
