import { describe, expect, it, vi } from "vitest";
import { createTransport, type EventStreamLike, type TransportEnv } from "./transport";

function envWith(answer: () => Promise<Response>, stream: EventStreamLike | null = null) {
  const fetch = vi.fn((_input: RequestInfo | URL, _init?: RequestInit) => answer());
  const events = new EventTarget();
  const env: TransportEnv = { fetch: fetch as unknown as typeof globalThis.fetch, events, openEventStream: () => stream };
  return { env, fetch, events };
}

const json = (status: number, body: string) =>
  Promise.resolve(new Response(body, { status, headers: { "content-type": "application/json" } }));

describe("transport commands", () => {
  it("posts the JSON argument record to /_cmd/<name> and resolves with the reply", async () => {
    const { env, fetch } = envWith(() => json(200, '{"version":"2.0.7"}'));
    await expect(createTransport(env).invoke("boot", { a: 1 })).resolves.toEqual({ version: "2.0.7" });
    const [path, init] = fetch.mock.calls[0];
    expect(path).toBe("/_cmd/boot");
    expect(init?.method).toBe("POST");
    expect(init?.body).toBe('{"a":1}');
    expect(new Headers(init?.headers).get("content-type")).toBe("application/json");
  });

  it("resolves an empty 200 body as null", async () => {
    const { env } = envWith(() => Promise.resolve(new Response("", { status: 200 })));
    await expect(createTransport(env).invoke("page_ready")).resolves.toBeNull();
  });

  it.each([
    ["a CommandError record", () => json(400, '{"code":"launch.noAccount","detail":null}'), { code: "launch.noAccount", detail: null }],
    [
      "a plain text rejection",
      () => Promise.resolve(new Response("unknown command: nope", { status: 400, headers: { "content-type": "text/plain" } })),
      "unknown command: nope",
    ],
    ["JSON that is no record", () => json(400, '"just text"'), '"just text"'],
    ["a request that never arrived", () => Promise.reject(new TypeError("Failed to fetch")), { code: "unknown", detail: "Failed to fetch" }],
    ["an unreadable success", () => json(200, "{oops"), { code: "unknown", detail: "unreadable reply: {oops" }],
  ])("rejects with plain values, never Error objects: %s", async (_name, answer, expected) => {
    const { env } = envWith(answer);
    const failure = await createTransport(env).invoke("x").then(
      () => "resolved",
      (error: unknown) => error,
    );
    expect(failure).toEqual(expected);
    expect(failure).not.toBeInstanceOf(Error);
  });

  it("sends a raw body with its own headers in place of a record", async () => {
    const { env, fetch } = envWith(() => json(200, "null"));
    const body = new Uint8Array([1, 2, 3]);
    await createTransport(env).invoke("install_pack", undefined, { headers: { "x-name": "a%20b" }, body });
    const [, init] = fetch.mock.calls[0];
    expect(init?.body).toBe(body);
    expect(new Headers(init?.headers).get("x-name")).toBe("a%20b");
  });

  it("posts window operations to /_win/<op>", async () => {
    const { env, fetch } = envWith(() => json(200, "true"));
    await expect(createTransport(env).window<boolean>("is_maximized")).resolves.toBe(true);
    expect(fetch.mock.calls[0][0]).toBe("/_win/is_maximized");
  });
});

describe("transport events", () => {
  it("hands the detail of tesk:<name> CustomEvents to the listener", () => {
    const { env, events } = envWith(() => json(200, "null"));
    const seen: unknown[] = [];
    createTransport(env).listen("launch-event", (payload) => seen.push(payload));
    events.dispatchEvent(new CustomEvent("tesk:launch-event", { detail: { type: "running" } }));
    events.dispatchEvent(new CustomEvent("tesk:repair-event", { detail: { type: "checkCancelled" } }));
    expect(seen).toEqual([{ type: "running" }]);
  });

  it("reads server-sent events from one shared stream, payloads parsed", () => {
    const listeners = new Map<string, (message: { data: string }) => void>();
    const opened = vi.fn();
    const stream: EventStreamLike = { addEventListener: (type, listener) => listeners.set(type, listener) };
    const { env } = envWith(() => json(200, "null"), stream);
    env.openEventStream = () => {
      opened();
      return stream;
    };
    const transport = createTransport(env);
    const seen: unknown[] = [];
    transport.listen("window-leaving", (payload) => seen.push(payload));
    transport.listen("close-blocked", (payload) => seen.push(payload));
    listeners.get("window-leaving")?.({ data: "true" });
    listeners.get("close-blocked")?.({ data: "null" });
    expect(seen).toEqual([true, null]);
    expect(opened).toHaveBeenCalledTimes(1);
  });
});
