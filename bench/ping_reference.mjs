// server_ping beside minecraft-protocol's own ping client, both against the
// same loopback minecraft-protocol server (1.8.9), median of 50 each.
// Usage: node bench/ping_reference.mjs <tesk_bench_ping executable>

import { execFile } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(root, "ui", "package.json"));
const mc = require("minecraft-protocol");
const RUNS = 50;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = mc.createServer({ "online-mode": false, version: "1.8.9", host: "127.0.0.1", port: 0, motd: "bench" });
await new Promise((resolve) => server.on("listening", resolve));
const { port } = server.socketServer.address();
try {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    await mc.ping({ host: "127.0.0.1", port, version: "1.8.9" });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const reference = median(times);
  // Ours runs as a process of its own while this one's event loop serves it.
  const { stdout } = await promisify(execFile)(process.argv[2], [`127.0.0.1:${port}`, String(RUNS)], { encoding: "utf8" });
  const ours = Number(stdout.trim());
  console.log(
    `server_ping, median of ${RUNS}: ours ${ours.toFixed(2)} ms, minecraft-protocol ping ${reference.toFixed(2)} ms, ` +
      `ratio ${(ours / reference).toFixed(2)}`,
  );
} finally {
  server.close();
  server.socketServer.close();
}
