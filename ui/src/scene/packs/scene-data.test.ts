import { describe, expect, it } from "vitest";
import { buildIsland, hotbarOf, lookNeeds, SHEET_ENTRIES } from "./scene-data";

describe("the island", () => {
  const blocks = buildIsland();

  it("has ground only inside its ellipse, no column deeper than 5 blocks below the grass", () => {
    for (const { at, kind } of blocks.values()) {
      const [x, y, z] = at;
      if (kind === "grass" || kind === "dirt" || kind === "stone") {
        expect((x / 7.6) ** 2 + ((z + 1) / 6.6) ** 2).toBeLessThanOrEqual(1);
        expect(y).toBeGreaterThanOrEqual(-1 - 5);
      }
    }
    expect(blocks.get("0,-1,-1")?.kind).toBe("grass");
    expect(blocks.has("8,-1,-1")).toBe(false);
  });

  it("keeps the bed's cells and puts obsidian on the defence's edges only", () => {
    expect(blocks.get("-1,0,-3")?.kind).toBe("bedFoot");
    expect(blocks.get("0,0,-3")?.kind).toBe("bedHead");
    for (const { at, kind } of blocks.values()) {
      if (kind !== "obsidian") continue;
      const [x, y, z] = at;
      const a = x < -1 ? -1 - x : x > 0 ? x : 0;
      const threes = [a, -3 - z, y].filter((n) => n === 3).length;
      expect(threes).toBeGreaterThanOrEqual(2);
    }
    expect(blocks.get("-4,3,-6")?.kind).toBe("obsidian");
    expect(blocks.get("-1,3,-4")?.kind).toBe("endStone");
  });
});

describe("needs", () => {
  it("loads every hotbar, sheet and block model once", () => {
    const needs = lookNeeds();
    expect(new Set(needs.models).size).toBe(needs.models.length);
    for (const entry of [...hotbarOf("wood"), ...hotbarOf("diamond")]) expect(needs.models).toContain(entry.model);
    for (const entry of SHEET_ENTRIES) {
      if ("model" in entry) expect(needs.models).toContain(entry.model);
    }
    expect(needs.pictures).toContain("models/armor/leather_layer_1_overlay");
  });
});
