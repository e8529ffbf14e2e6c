// The online-service fake (build/tesk-online-fake) as a child of a browser
// test: started on port 0, its address read from its first line. `env` points
// a carrier at it; `control` scripts it and `log` reads what it received.

import { spawn } from "node:child_process";
import { exitOf, firstLine } from "./carrier.mjs";

const START_LIMIT_MS = 10_000;
const STOP_LIMIT_MS = 10_000;

/**
 * Starts the fake at `fakePath`. Answers { origin, env, control(path, body),
 * log(), stop() }: `control("script", {http: [...], session: [...]})` posts to
 * "/_fake/script"; `log()` answers the request log as the fake keeps it.
 */
export async function startOnlineFake(fakePath) {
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
    throw new Error(`the online fake ${fakePath} did not start: ${error.message}\n${errors}`);
  }

  async function control(name, body = {}) {
    const response = await fetch(`${origin}/_fake/${name}`, { method: "POST", body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`the online fake refused ${name}: HTTP ${response.status}`);
  }

  return {
    origin,
    env: {
      TESK_ONLINE_URL: origin,
      TESK_JOIN_URL: `${origin}/session/minecraft/join`,
      TESK_TEXTURE_URL: origin,
    },
    control,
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
