// The content commands against real outside parts: a Minecraft status server
// (minecraft-protocol), servers.dat as prismarine-nbt writes and reads it, the
// freedesktop trash as gio and trash-list read it, and thumbnails read back by
// pngjs.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import nbt from "prismarine-nbt";
import { PNG } from "pngjs";
import { command } from "./lib/commands.mjs";
import { withCarrier } from "./lib/session.mjs";
import { startStatusServer } from "./lib/status-server.mjs";

// A 1x1 PNG's base64, as a favicon and a server icon.
export const DOT_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

export function contentTests({ carrierPath }) {
  test("server_ping reads every field of a real 1.8.9 status server", () =>
    withCarrier(carrierPath, async (carrier) => {
      const server = await startStatusServer({
        maxPlayers: 42,
        favicon: `data:image/png;base64,${DOT_PNG}`,
        status: (response) => ({
          ...response,
          description: { text: "Hub ", color: "gold", bold: true, extra: [{ text: "open", color: "green" }, " now"] },
          players: { ...response.players, online: 7 },
        }),
      });
      try {
        const status = await command(carrier.origin, "server_ping", { address: server.address });
        assert.equal(typeof status.latencyMs, "number");
        assert.deepEqual(Object.keys(status), ["online", "latencyMs", "players", "max", "version", "motd", "favicon"]);
        assert.deepEqual(
          { ...status, latencyMs: 0 },
          {
            online: true,
            latencyMs: 0,
            players: 7,
            max: 42,
            // minecraft-protocol names its 1.8 protocol after the release it was written for.
            version: "1.8.8",
            motd: "§6§lHub §aopen now",
            favicon: `data:image/png;base64,${DOT_PNG}`,
          },
        );
      } finally {
        await server.close();
      }
    }));

  test("servers.dat written by prismarine-nbt keeps everything through server_add and server_remove", () =>
    withCarrier(carrierPath, async (carrier) => {
      const file = path.join(carrier.gameRoot, "game", "servers.dat");
      const serverOf = (name, ip, extra = {}) => ({
        name: { type: "string", value: name },
        ip: { type: "string", value: ip },
        ...extra,
      });
      const original = {
        type: "compound",
        name: "",
        value: {
          version: { type: "int", value: 3 },
          servers: {
            type: "list",
            value: {
              type: "compound",
              value: [
                serverOf("Keep", "keep.example", {
                  icon: { type: "string", value: DOT_PNG },
                  acceptTextures: { type: "byte", value: 1 },
                  future: { type: "compound", value: { n: { type: "longArray", value: [[0, 1], [-1, -1]] } } },
                }),
                serverOf("Gone", "gone.example"),
              ],
            },
          },
          tail: { type: "intArray", value: [1, -2, 3] },
          nested: { type: "list", value: { type: "list", value: [{ type: "short", value: [5, 6] }] } },
        },
      };
      await mkdir(path.dirname(file), { recursive: true });
      const originalBytes = nbt.writeUncompressed(original, "big");
      await writeFile(file, originalBytes);

      const listed = await command(carrier.origin, "server_list");
      assert.deepEqual(listed, [
        { name: "Keep", address: "keep.example", icon: `data:image/png;base64,${DOT_PNG}` },
        { name: "Gone", address: "gone.example", icon: null },
      ]);
      await command(carrier.origin, "server_add", { name: "Grin 😀", address: "new.example" });
      const after = await command(carrier.origin, "server_remove", { address: "GONE.example" });
      assert.deepEqual(after.map((entry) => entry.name), ["Keep", "Grin 😀"]);

      const bytes = await readFile(file);
      const read = nbt.parseUncompressed(bytes, "big");
      assert.deepEqual(Object.keys(read.value), ["version", "tail", "nested", "servers"]);
      const { servers, ...others } = read.value;
      // Compared as prismarine-nbt reads both files, so that its number forms match.
      const { servers: originalServers, ...originalOthers } = nbt.parseUncompressed(originalBytes, "big").value;
      assert.deepEqual(others, originalOthers);
      assert.deepEqual(servers.value.value[0], originalServers.value.value[0]);
      assert.deepEqual(servers.value.value[1].ip, { type: "string", value: "new.example" });
      assert.equal(servers.value.value.length, 2);
      // The emoji as the game reads it: two three-byte surrogate halves, no four-byte form.
      assert.ok(bytes.includes(Buffer.from("Grin \xED\xA0\xBD\xED\xB8\x80", "latin1")));
      assert.ok(!bytes.includes(Buffer.from("😀")));
    }));
}

export function shotContentTests({ carrierPath }) {
  test("shot_delete moves the screenshot to the freedesktop trash, where trash-list finds it", async () => {
    const dataHome = await mkdtemp(path.join(tmpdir(), "tesk-e2e-xdg-"));
    try {
      await withCarrier(
        carrierPath,
        async (carrier) => {
          const folder = path.join(carrier.gameRoot, "game", "screenshots");
          await mkdir(folder, { recursive: true });
          const shot = path.join(folder, "2026-12-26_10.00.00.png");
          await writeFile(shot, "picture");
          assert.equal(await command(carrier.origin, "shot_delete", { path: shot }), null);
          assert.equal(existsSync(shot), false);
          assert.deepEqual(await command(carrier.origin, "shot_list"), []);
          const listed = execFileSync("trash-list", { env: { ...process.env, XDG_DATA_HOME: dataHome }, encoding: "utf8" });
          assert.match(listed, new RegExp(`^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ${escapeRegExp(shot)}$`, "m"));
          const kept = await readFile(path.join(dataHome, "Trash", "files", path.basename(shot)), "utf8");
          assert.equal(kept, "picture");
        },
        { env: { XDG_DATA_HOME: dataHome } },
      );
    } finally {
      await rm(dataHome, { recursive: true, force: true });
    }
  });

  test("thumbnails read back by pngjs have the sizes of the box", () =>
    withCarrier(carrierPath, async (carrier) => {
      const folder = path.join(carrier.gameRoot, "game", "tesk", "screenshots");
      await mkdir(folder, { recursive: true });
      const cases = [
        { width: 1920, height: 1080, expected: [359, 202] },
        { width: 100, height: 50, expected: [360, 180] },
      ];
      for (const { width, height, expected } of cases) {
        const file = path.join(folder, `${width}x${height}.png`);
        await writeFile(file, gradientPng(width, height));
        const url = await command(carrier.origin, "shot_thumbnail", { path: file });
        const prefix = "data:image/png;base64,";
        assert.ok(url.startsWith(prefix));
        const thumbnail = PNG.sync.read(Buffer.from(url.slice(prefix.length), "base64"));
        assert.deepEqual([thumbnail.width, thumbnail.height], expected);
        // The gradient survives: the left edge is dark, the right edge bright.
        const red = (x, y) => thumbnail.data[(y * thumbnail.width + x) * 4];
        assert.ok(red(0, 0) < 40 && red(thumbnail.width - 1, 0) > 215, `${red(0, 0)} ${red(thumbnail.width - 1, 0)}`);
      }
    }));
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** An opaque RGBA picture, red rising from left to right. */
export function gradientPng(width, height) {
  const png = new PNG({ width, height });
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 4;
      png.data[at] = Math.round((x * 255) / Math.max(1, width - 1));
      png.data[at + 1] = Math.round((y * 255) / Math.max(1, height - 1));
      png.data[at + 2] = 90;
      png.data[at + 3] = 255;
    }
  return PNG.sync.write(png);
}
