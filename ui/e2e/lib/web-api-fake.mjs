// The web-API fake (build/tesk-web-api-fake) as a child of a browser test:
// started on port 0, its address read from its first line. `env` points a
// carrier at it; `serve` loads a document, `control` scripts it and `log`
// reads what it received (each request once, so tests count hits).

import { startFakeProgram } from "./fake-program.mjs";

/**
 * Starts the fake at `fakePath`. Answers { origin, env, serve(path, document),
 * control(name, body), log(), hits(path), stop() }. A document is
 * { status?, contentType?, and one of json, text, base64 }, or { remove: true }.
 */
export async function startWebApiFake(fakePath) {
  const fake = await startFakeProgram(fakePath, "web-API fake");
  return {
    ...fake,
    env: { TESK_WEB_API_URL: fake.origin },
    serve: (path, document) => fake.control("documents", { path, ...document }),
    async hits(path) {
      return (await fake.log()).filter((entry) => entry.kind === "request" && entry.path === path).length;
    },
  };
}
