// A loopback fake program (tesk-online-fake, tesk-web-api-fake) as a child of
// a browser test: started on port 0, its address read from its first line,
// scripted through its "/_fake/" control routes and stopped by SIGTERM.

import { spawn } from "node:child_process";
import { exitOf, firstLine } from "./carrier.mjs";

const START_LIMIT_MS = 10_000;
const STOP_LIMIT_MS = 10_000;

/**
 * Starts the fake at `fakePath` (`label` names it in errors). Answers
 * { origin, control(name, body), log(), stop() }.
 */
export async function startFakeProgram(fakePath, label) {
  let errors = "";
  const child = spawn(fakePath, ["--port", "0"], { stdio: ["ignore", "pipe", "pipe"] });
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    errors += chunk;
  });
  let origin;
  try {
    origin = await firstLine(child, START_LIMIT_MS);
  } catch (error) {
    child.kill("SIGKILL");
    throw new Error(`the ${label} ${fakePath} did not start: ${error.message}\n${errors}`);
  }
  return {
    origin,
    async control(name, body = {}) {
      const response = await fetch(`${origin}/_fake/${name}`, { method: "POST", body: JSON.stringify(body) });
      if (!response.ok) throw new Error(`the ${label} refused ${name}: HTTP ${response.status}`);
    },
    async log() {
      const response = await fetch(`${origin}/_fake/log`);
      return response.json();
    },
    async stop() {
      child.kill("SIGTERM");
      const exit = await exitOf(child, STOP_LIMIT_MS);
      exit.errorOutput = errors;
      return exit;
    },
  };
}
