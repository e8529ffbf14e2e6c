import { describe, expect, it } from "vitest";
import type { PackEntry } from "../../service/types";
import { foldTarget, isCramped, leafLook } from "./fold-leaves";
import { lookKey, packDisplayName, packTextRuns, stripCodes, useButtonState } from "./pack-rules";

const pack = (id: string, enabled: number | null, folder = false): PackEntry => ({
  id,
  description: "",
  format: 1,
  icon: null,
  folder,
  bytes: 10,
  enabled,
});

describe("pack texts", () => {
  it("names packs without their archive ending", () => {
    expect([packDisplayName(pack("Faithful.ZIP", null)), packDisplayName(pack("x.zip", null, true)), packDisplayName(pack("zip", null))]).toEqual([
      "Faithful",
      "x.zip",
      "zip",
    ]);
    expect(stripCodes("§6Gold §lPack§")).toBe("Gold Pack");
  });

  it("reads colour, bold, italic and reset codes; other codes do nothing", () => {
    expect(packTextRuns("§aFirst §lSecond")).toEqual([
      { text: "First ", color: "#55ff55" },
      { text: "Second", color: "#55ff55", bold: true },
    ]);
    expect(packTextRuns("§l§oA§6B§nC§rD§")).toEqual([
      { text: "A", bold: true, italic: true },
      { text: "B", color: "#ffaa00" },
      { text: "C", color: "#ffaa00" },
      { text: "D§" },
    ]);
  });
});

describe("the use button", () => {
  it("is current exactly when the selection is what the game uses", () => {
    const none = [pack("a", null), pack("b", null)];
    const one = [pack("a", 0), pack("b", null)];
    const two = [pack("a", 0), pack("b", 1)];
    expect([useButtonState(null, none), useButtonState("a", none)]).toEqual(["current", "use"]);
    expect([useButtonState("a", one), useButtonState("b", one), useButtonState(null, one)]).toEqual(["current", "use", "useNone"]);
    expect([useButtonState("a", two), useButtonState("b", two), useButtonState(null, two)]).toEqual(["use", "use", "useNone"]);
    expect([lookKey(pack("a", null)), lookKey(null)]).toEqual(["a|10", ""]);
  });
});

describe("the fold control's leaves", () => {
  it("fold about their hinges and hint at the other state on hover", () => {
    expect(leafLook(0, 100)).toEqual({ width: 108, gap: 8, angle: 0, opacity: 1, crease: 0 });
    expect(leafLook(1, 100)).toMatchObject({ angle: 90, opacity: 0, crease: 1 });
    expect(leafLook(1, 100).width).toBeCloseTo(0);
    const half = leafLook(0.5, 100);
    expect(half.width).toBeCloseTo(108 * Math.SQRT1_2);
    expect(half.crease).toBe(0.707);
    expect([foldTarget(true, false), foldTarget(false, false), foldTarget(true, true), foldTarget(false, true)]).toEqual([1, 0, 0.88, 0.07]);
  });

  it("is cramped only beyond half a pixel", () => {
    expect(isCramped(300, 100, [50, 50], 84)).toBe(false);
    expect(isCramped(300, 100, [50, 50], 84.6)).toBe(true);
  });
});
