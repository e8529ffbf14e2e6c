// The one module that speaks to the back end. Commands are POSTed to
// "/_cmd/<name>" of the page's own origin; a failure reaches the caller as the
// plain {code, detail} record (or the plain text the back end answered), never
// as an Error object. Events come as "tesk:<name>" CustomEvents on the window
// inside the shell, and as server-sent events at "/_events" when the page is
// served over HTTP (the test carrier). Window operations go to "/_win/<op>".

import { isCommandError } from "./failure";
import type { CommandError } from "./types";

/** A raw request body with its own headers, used in place of an argument record. */
export interface RawBody {
  headers: Record<string, string>;
  body: Blob | ArrayBuffer | Uint8Array;
}

/** The part of EventSource the transport uses. */
export interface EventStreamLike {
  addEventListener(type: string, listener: (message: { data: string }) => void): void;
}

export interface TransportEnv {
  fetch: typeof fetch;
  /** Where the shell dispatches its "tesk:<name>" CustomEvents. */
  events: EventTarget;
  /** Opens the server-sent event stream, or answers null when the page has none. */
  openEventStream: () => EventStreamLike | null;
}

export type WindowOp = "show" | "minimize" | "toggle_maximize" | "close" | "is_maximized" | "start_drag";

export interface Transport {
  invoke<T>(command: string, args?: Record<string, unknown>, raw?: RawBody): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): void;
  window<T = null>(op: WindowOp): Promise<T>;
}

const COMMAND_PATH = "/_cmd/";
const WINDOW_PATH = "/_win/";
const EVENT_STREAM_PATH = "/_events";

/** A failure that never reached the back end, in the same form as its own. */
function localFailure(detail: string): CommandError {
  return { code: "unknown", detail };
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Turns an HTTP answer into the reply or the rejection value: 2xx gives the
 * JSON reply (an empty body is null); any other status gives the CommandError
 * record when the body is one, else the body's text.
 */
export async function readAnswer<T>(response: Response): Promise<T> {
  let text: string;
  try {
    text = await response.text();
  } catch (error) {
    throw localFailure(describe(error));
  }
  if (response.ok) {
    if (text.trim() === "") return null as T;
    try {
      return JSON.parse(text) as T;
    } catch {
      throw localFailure(`unreadable reply: ${text.slice(0, 200)}`);
    }
  }
  const type = response.headers.get("content-type") ?? "";
  if (type.includes("json")) {
    const record = parsePayload(text);
    if (isCommandError(record)) throw record;
  }
  throw text;
}

async function post<T>(env: TransportEnv, path: string, init: RequestInit): Promise<T> {
  let response: Response;
  try {
    response = await env.fetch(path, { method: "POST", ...init });
  } catch (error) {
    throw localFailure(describe(error));
  }
  return readAnswer<T>(response);
}

function parsePayload(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}

export function createTransport(env: TransportEnv): Transport {
  let stream: EventStreamLike | null | undefined;
  const eventStream = (): EventStreamLike | null => {
    if (stream === undefined) stream = env.openEventStream();
    return stream;
  };

  return {
    invoke<T>(command: string, args: Record<string, unknown> = {}, raw?: RawBody): Promise<T> {
      const path = COMMAND_PATH + encodeURIComponent(command);
      if (raw) return post<T>(env, path, { headers: raw.headers, body: raw.body as BodyInit });
      return post<T>(env, path, {
        headers: { "content-type": "application/json" },
        body: JSON.stringify(args),
      });
    },

    listen(event: string, handler: (payload: unknown) => void): void {
      env.events.addEventListener(`tesk:${event}`, (e) => handler((e as CustomEvent).detail));
      eventStream()?.addEventListener(event, (message) => handler(parsePayload(message.data)));
    },

    window<T = null>(op: WindowOp): Promise<T> {
      return post<T>(env, WINDOW_PATH + op, {});
    },
  };
}

/** The page's own environment: the shell's CustomEvents, plus the event stream when served over HTTP. */
export function browserTransportEnv(): TransportEnv {
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    events: window,
    openEventStream: () => {
      const served = location.protocol === "http:" || location.protocol === "https:";
      if (!served || typeof EventSource === "undefined") return null;
      return new EventSource(EVENT_STREAM_PATH);
    },
  };
}
