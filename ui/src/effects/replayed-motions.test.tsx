// @vitest-environment happy-dom
// Motions that play again and again keep playing the animation they made first.
import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useRiseOnChange } from "../pages/home/use-rise";
import { nudgeLockNote } from "../wardrobe/lock-nudge";
import { recordAnimations } from "./animation-testkit";
import { useEntrance } from "./useEntrance";

afterEach(() => {
  cleanup();
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

/** Renders `hook` on one element, then changes its input five times. */
function replayHook(hook: (input: string) => { current: HTMLElement | null }) {
  const element = document.createElement("div");
  const rendered = renderHook(({ input }) => {
    const ref = hook(input);
    ref.current = element;
    return ref;
  }, { initialProps: { input: "0" } });
  for (let n = 1; n <= 5; n += 1) rendered.rerender({ input: String(n) });
}

describe("repeated motions", () => {
  it.each([
    ["an entrance on each new key", () => replayHook((key) => useEntrance(key))],
    ["a rise on each new text", () => replayHook((text) => useRiseOnChange(text, false))],
    [
      "the lock note's nudge",
      () => {
        const note = Object.assign(document.createElement("p"), { id: "capeLockNote" });
        document.body.append(note);
        for (let n = 0; n < 5; n += 1) nudgeLockNote(n % 2 === 0);
      },
    ],
  ])("%s plays one animation again", (_, play) => {
    const made = recordAnimations();
    play();
    expect(made).toHaveLength(1);
    expect(made[0].plays).toBe(5);
  });
});
