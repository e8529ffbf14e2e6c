import { describe, expect, it } from "vitest";
import { createShellBridge, encodePackName } from "./bridge";
import type { RawBody, Transport } from "./transport";
import type { EventHandlers } from "./types";

interface Call {
  command: string;
  args?: Record<string, unknown>;
  raw?: RawBody;
}

function recordingTransport() {
  const calls: Call[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const transport: Transport = {
    invoke: <T>(command: string, args?: Record<string, unknown>, raw?: RawBody) => {
      calls.push({ command, args, raw });
      return Promise.resolve(null as T);
    },
    listen: (event, handler) => void listeners.set(event, handler),
    window: <T>() => Promise.resolve(null as T),
  };
  let uuid = 0;
  const service = createShellBridge(transport, () => `uuid-${++uuid}`);
  return { service, calls, listeners };
}

describe("shell bridge arguments", () => {
  it("sends the table's records, keys in order, null only where the table says", async () => {
    const { service, calls } = recordingTransport();
    await service.resetSettings();
    await service.startLaunch();
    await service.startLaunch("mc.example.net");
    await service.skinUpdate("s1", { name: "Red" });
    await service.skinUpdate("s1", { slim: false });
    await service.skinAdd("n", "AAAA");
    await service.configLibrary("q", 2, "uhc", "8.0", "likes");
    await service.uploadAnimatedCape("acc", "animated:1", "PNG", 4, [2, 3, 4, 5], 7, "req");
    await service.diagnostics();
    expect(calls.map((call) => [call.command, call.args])).toEqual([
      ["reset_settings", {}],
      ["start_launch", { server: null }],
      ["start_launch", { server: "mc.example.net" }],
      ["skin_update", { id: "s1", name: "Red", slim: null }],
      ["skin_update", { id: "s1", name: null, slim: false }],
      ["skin_add", { name: "n", pngBase64: "AAAA", slim: null }],
      ["config_library", { q: "q", page: 2, tag: "uhc", version: "8.0", sort: "likes" }],
      [
        "upload_animated_cape",
        { account: "acc", key: "animated:1", pngBase64: "PNG", frames: 4, delays: [2, 3, 4, 5], revision: 7, requestId: "req" },
      ],
      ["repair_diagnostics", {}],
    ]);
    expect(Object.keys(calls[6].args ?? {})).toEqual(["q", "page", "tag", "version", "sort"]);
  });

  it("gives every installConfig call fresh fileId and recordId", async () => {
    const { service, calls } = recordingTransport();
    await service.installConfig("library", "cfg-1", "Crisp", true);
    await service.installConfig("library", "cfg-1", "Crisp", true);
    expect(calls[0].args).toEqual({ kind: "library", id: "cfg-1", title: "Crisp", activate: true, fileId: "uuid-1", recordId: "uuid-2" });
    expect(calls[1].args?.fileId).toBe("uuid-3");
    expect(calls[1].args?.recordId).toBe("uuid-4");
  });

  it("makes real random v4 UUIDs by default", async () => {
    const calls: Record<string, unknown>[] = [];
    const service = createShellBridge({
      invoke: <T>(_c: string, args?: Record<string, unknown>) => (calls.push(args ?? {}), Promise.resolve(null as T)),
      listen: () => {},
      window: <T>() => Promise.resolve(null as T),
    });
    await service.installConfig("backup", "b", "t", true);
    expect(calls[0].fileId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(calls[0].fileId).not.toBe(calls[0].recordId);
  });

  it("sends installPack's file itself as the body with the percent-encoded name", async () => {
    const { service, calls } = recordingTransport();
    const file = new File([new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0xff])], "ü pack (1)!.zip");
    await service.installPack(file);
    expect(calls[0].command).toBe("install_pack");
    expect(calls[0].raw?.body).toBe(file);
    expect(calls[0].raw?.headers["x-name"]).toBe("%C3%BC%20pack%20(1)!.zip");
    expect(calls[0].raw?.headers["content-type"]).toBe("application/octet-stream");
  });

  it("encodes names with only visible ASCII left", () => {
    expect(encodePackName("a-b_c.d!~*'()")).toBe("a-b_c.d!~*'()");
    expect(encodePackName("日本/#?%")).toBe("%E6%97%A5%E6%9C%AC%2F%23%3F%25");
  });

  it("ignores the outcome of pageReady", async () => {
    const service = createShellBridge({
      invoke: <T>() => Promise.reject({ code: "x" }) as Promise<T>,
      listen: () => {},
      window: <T>() => Promise.resolve(null as T),
    });
    expect(service.pageReady()).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve, 0)); // an unhandled rejection would fail the run
  });
});

describe("shell bridge events", () => {
  it("registers the eight events and hands each payload to its handler", () => {
    const { service, listeners } = recordingTransport();
    const seen: [string, unknown[]][] = [];
    const record =
      (key: string) =>
      (...args: unknown[]) =>
        seen.push([key, args]);
    const handlers = {
      launch: record("launch"),
      accounts: record("accounts"),
      repair: record("repair"),
      directory: record("directory"),
      update: record("update"),
      closeBlocked: record("closeBlocked"),
      sessionEnded: record("sessionEnded"),
      leaving: record("leaving"),
    } as unknown as EventHandlers;
    service.subscribe(handlers);
    expect([...listeners.keys()].sort()).toEqual(
      [
        "accounts-changed",
        "close-blocked",
        "directory-event",
        "launch-event",
        "repair-event",
        "session-ended",
        "update-event",
        "window-leaving",
      ].sort(),
    );
    listeners.get("close-blocked")?.(null);
    listeners.get("window-leaving")?.(false);
    listeners.get("update-event")?.({ type: "verifying" });
    expect(seen).toEqual([
      ["closeBlocked", []],
      ["leaving", [false]],
      ["update", [{ type: "verifying" }]],
    ]);
  });
});
