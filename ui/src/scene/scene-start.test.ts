// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { sceneStartAfter } from "./scene-start";

interface Later {
  promise: Promise<void>;
  resolve: () => void;
  reject: (reason: unknown) => void;
}

function later(): Later {
  let resolve!: () => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<void>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

async function settled(promise: Promise<unknown>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  for (let i = 0; i < 20; i++) await Promise.resolve();
  return done;
}

describe("sceneStartAfter", () => {
  it.each([
    ["decoded", (decode: Later) => decode.resolve()],
    ["not decodable", (decode: Later) => decode.reject(new Error("bad picture"))],
  ])("waits for the photo's decoding (%s) after the first frame", async (_name, finish) => {
    const decode = later();
    let decodes = 0;
    const photo = { decode: () => (decodes++, decode.promise) };
    const start = sceneStartAfter(Promise.resolve(), photo);
    // Decoding starts at once, beside the first frame, not after it.
    expect(decodes).toBe(1);
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(await settled(start)).toBe(false);
    finish(decode);
    await expect(start).resolves.toBeUndefined();
  });
});
