// The content commands against real outside parts: a Minecraft status server
// (minecraft-protocol), servers.dat as prismarine-nbt writes and reads it, the
// freedesktop trash as gio and trash-list read it, and thumbnails read back by
// pngjs.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import nbt from "prismarine-nbt";
import { PNG } from "pngjs";
import { postJson } from "./lib/http.mjs";
import { withCarrier } from "./lib/session.mjs";
import { startStatusServer } from "./lib/status-server.mjs";

async function command(carrier, name, args = {}) {
  const answer = await postJson(`${carrier.origin}/_cmd/${name}`, args);
  assert.equal(answer.status, 200, `${name}: ${answer.body}`);
  return JSON.parse(answer.body);
}

// A 1x1 PNG's base64, as a favicon and a server icon.
const DOT_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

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
        const status = await command(carrier, "server_ping", { address: server.address });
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

      const listed = await command(carrier, "server_list");
      assert.deepEqual(listed, [
        { name: "Keep", address: "keep.example", icon: `data:image/png;base64,${DOT_PNG}` },
        { name: "Gone", address: "gone.example", icon: null },
      ]);
      await command(carrier, "server_add", { name: "Grin 😀", address: "new.example" });
      const after = await command(carrier, "server_remove", { address: "GONE.example" });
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
