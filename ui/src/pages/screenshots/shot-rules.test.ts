import { describe, expect, it } from "vitest";
import { indexAfterDelete, stepIndex } from "./shot-rules";

describe("indexAfterDelete", () => {
  it("stays at the index, moves to the new last shot, or closes on an empty list", () => {
    expect(indexAfterDelete(4, 4)).toBe(3); // the last of five deleted
    expect(indexAfterDelete(1, 4)).toBe(1);
    expect(indexAfterDelete(0, 0)).toBeNull();
  });
});

describe("stepIndex", () => {
  it("stops at both ends", () => {
    expect(stepIndex(0, -1, 3)).toBe(0);
    expect(stepIndex(2, 1, 3)).toBe(2);
    expect(stepIndex(1, 1, 3)).toBe(2);
  });
});
