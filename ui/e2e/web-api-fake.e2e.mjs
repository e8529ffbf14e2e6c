// The web-API fake as the browser tests start it: documents loaded through
// its control route, served by path whatever the query, and counted.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startCarrier } from "./lib/carrier.mjs";
import { commandAnswer } from "./lib/commands.mjs";
import { startOnlineFake } from "./lib/online-fake.mjs";
import { startWebApiFake } from "./lib/web-api-fake.mjs";

export function webApiFakeTests({ webApiFakePath, onlineFakePath, carrierPath }) {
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

  test("the carrier answers the community's public commands from the fakes", async () => {
    const web = await startWebApiFake(webApiFakePath);
    const online = await startOnlineFake(onlineFakePath);
    const carrier = await startCarrier(carrierPath, { env: { ...web.env, ...online.env } });
    try {
      await web.serve("/launcher/scene", { json: { scene: { id: "s-1", photoType: "image/png", action: "wave" } } });
      await web.serve("/launcher/scenes/s-1/photo", { base64: "iVBORw==", contentType: "image/png" });
      await web.serve("/announcements/popups", { json: { total: 1, items: [] } });
      await online.control("community", { onlineCount: 42 });

      const scene = await commandAnswer(carrier.origin, "home_scene", { refresh: true });
      assert.equal(scene.status, 200);
      assert.equal(scene.body.action, "wave");
      assert.equal(scene.body.photo, "data:image/png;base64,iVBORw==");
      assert.deepEqual(await commandAnswer(carrier.origin, "home_scene", { refresh: false }), scene);
      assert.equal(await web.hits("/launcher/scenes/s-1/photo"), 1);
      assert.deepEqual(await commandAnswer(carrier.origin, "online_count"), { status: 200, body: 42 });
      const list = await commandAnswer(carrier.origin, "announcements", { language: "ja_jp" });
      assert.equal(JSON.stringify(list.body), '{"items":[],"total":1}');
      const lists = (await web.log()).filter((entry) => entry.path === "/announcements/popups");
      assert.equal(lists[0].query, "pageKey=launcher&page=0&lang=ja");
      assert.deepEqual((await commandAnswer(carrier.origin, "community_status")).body, {
        mode: "offline",
        capabilities: [],
        account: null,
      });
    } finally {
      await carrier.stop();
      await online.stop();
      await web.stop();
    }
  });
}
