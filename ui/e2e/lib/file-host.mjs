// A file host on 127.0.0.1 with a port the kernel chooses, standing in for the
// game's manifest and file hosts: JSON answers and files from the disk by path,
// every request's path noted, and holds that keep chosen requests waiting
// until the test lets them go, so a test can look at the page in the middle of
// a download.

import { createReadStream } from "node:fs";
import { createServer } from "node:http";

/** Answers { origin, serveJson(path, value), serveFile(path, file, size), hold(test), requested(), close() }. */
export async function startFileHost() {
  const routes = new Map();
  const holds = new Set();
  const requests = [];

  const server = createServer(async (request, response) => {
    const wanted = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    requests.push(wanted);
    for (const hold of holds) {
      if (!hold.matches(wanted)) continue;
      hold.arrive(wanted);
      await hold.released;
    }
    const route = routes.get(wanted);
    if (!route || request.method !== "GET") {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found");
      return;
    }
    route(response);
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    origin,
    serveJson(wanted, value) {
      const body = Buffer.from(JSON.stringify(value));
      routes.set(wanted, (response) =>
        response.writeHead(200, { "content-type": "application/json", "content-length": body.length }).end(body),
      );
    },
    serveFile(wanted, file, size) {
      routes.set(wanted, (response) => {
        response.writeHead(200, { "content-type": "application/octet-stream", "content-length": size });
        createReadStream(file).pipe(response);
      });
    },
    /**
     * Keeps every request whose path passes `test` waiting until release().
     * Answers { arrived: a promise of the first such path, release() }.
     */
    hold(test) {
      let arrive;
      let release;
      const arrived = new Promise((resolve) => (arrive = resolve));
      const released = new Promise((resolve) => (release = resolve));
      const hold = {
        matches: test,
        arrive,
        released,
        release() {
          holds.delete(hold);
          release();
        },
      };
      holds.add(hold);
      return { arrived, release: hold.release };
    },
    /** The paths asked for so far, in order. */
    requested: () => [...requests],
    close() {
      for (const hold of holds) hold.release();
      return new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      });
    },
  };
}
