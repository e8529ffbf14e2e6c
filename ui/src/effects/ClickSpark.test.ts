// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "./animation-testkit";
import { createSparkPieces, sparkOffsets } from "./ClickSpark";

afterEach(() => vi.restoreAllMocks());

const offsets = sparkOffsets(() => 0.5);

describe("click spark pieces", () => {
  it("fly the same pieces and animations again, burst after burst, hidden between", () => {
    const made = recordAnimations();
    const host = document.createElement("div");
    const pieces = createSparkPieces(host);

    for (let press = 0; press < 6; press += 1) {
      pieces.burst(10 * press, 20, 1, offsets);
      expect([...host.children].filter((piece) => !(piece as HTMLElement).hidden)).toHaveLength(8);
      for (const animation of made) animation.finish();
      expect([...host.children].every((piece) => (piece as HTMLElement).hidden)).toBe(true);
    }

    expect(made).toHaveLength(8);
    expect(made.every((animation) => animation.plays === 6)).toBe(true);
    expect((host.children[0] as HTMLElement).style.left).toBe("50px");
  });

  it("make more pieces only for bursts in flight together, up to a bound", () => {
    const made = recordAnimations();
    const host = document.createElement("div");
    const pieces = createSparkPieces(host);

    pieces.burst(0, 0, 1, offsets);
    pieces.burst(5, 5, 1, offsets);
    expect(pieces.count).toBe(16);

    for (let press = 0; press < 20; press += 1) pieces.burst(press, press, 1, offsets);
    expect(pieces.count).toBe(64);
    expect(made).toHaveLength(64);
    expect(host.children).toHaveLength(64);
  });
});
