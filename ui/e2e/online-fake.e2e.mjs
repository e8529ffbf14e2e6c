// The online-service fake as the browser tests start it: its address on its
// first line, scripted through its control routes, and its request log.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startOnlineFake } from "./lib/online-fake.mjs";

export function onlineFakeTests({ onlineFakePath }) {
  test("the online fake answers as scripted and logs what it received", async () => {
    const fake = await startOnlineFake(onlineFakePath);
    try {
      assert.match(fake.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
      await fake.control("script", { http: [{ method: "GET", path: "/v1/anything", status: 429, code: "RATE", retryAfter: 7 }] });
      const refused = await fetch(`${fake.origin}/v1/anything`, { headers: { "Idempotency-Key": "k-1" } });
      assert.equal(refused.status, 429);
      assert.deepEqual(await refused.json(), { code: "RATE", retryAfter: 7 });
      // The script answered once; nothing is routed there.
      assert.equal((await fetch(`${fake.origin}/v1/anything`)).status, 404);
      const requests = (await fake.log()).filter((entry) => entry.kind === "request");
      assert.deepEqual(
        requests.map((entry) => [entry.path, entry.idempotencyKey]),
        [
          ["/v1/anything", "k-1"],
          ["/v1/anything", null],
        ],
      );
    } finally {
      const exit = await fake.stop();
      assert.equal(exit.code, 0, exit.errorOutput);
    }
  });
}
