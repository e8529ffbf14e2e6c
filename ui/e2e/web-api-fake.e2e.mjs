// The web-API fake as the browser tests start it: documents loaded through
// its control route, served by path whatever the query, and counted.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startWebApiFake } from "./lib/web-api-fake.mjs";

export function webApiFakeTests({ webApiFakePath }) {
  test("the web-API fake serves loaded documents and counts their hits", async () => {
    const fake = await startWebApiFake(webApiFakePath);
    try {
      assert.match(fake.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
      await fake.serve("/announcements/popups", { json: { items: [{ id: "a-1", popupVersion: 2 }] } });
      await fake.serve("/launcher/scenes/s-1/photo", { base64: "iVBORw==", contentType: "image/png" });
      const list = await fetch(`${fake.origin}/announcements/popups?pageKey=launcher&page=0`);
      assert.deepEqual(await list.json(), { items: [{ id: "a-1", popupVersion: 2 }] });
      const photo = await fetch(`${fake.origin}/launcher/scenes/s-1/photo?rev=3`);
      assert.equal(photo.headers.get("content-type"), "image/png");
      assert.deepEqual([...new Uint8Array(await photo.arrayBuffer())], [0x89, 0x50, 0x4e, 0x47]);
      assert.equal((await fetch(`${fake.origin}/launcher/scene`)).status, 404);
      assert.equal(await fake.hits("/launcher/scenes/s-1/photo"), 1);
      await fake.control("reset");
      assert.equal((await fetch(`${fake.origin}/announcements/popups`)).status, 404);
    } finally {
      const exit = await fake.stop();
      assert.equal(exit.code, 0, exit.errorOutput);
    }
  });
}
