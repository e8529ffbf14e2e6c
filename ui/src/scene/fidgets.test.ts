import { describe, expect, it } from "vitest";
import { fidgetWeight, nextFidget } from "./fidgets";

describe("fidgets", () => {
  it("never repeats the last one and leaves out the cape gesture without a cape", () => {
    for (const r of [0, 0.3, 0.6, 0.999]) {
      const next = nextFidget("look", false, null, () => r);
      expect(next).not.toBe("look");
      expect(next).not.toBe("cape");
    }
  });

  it("plays the preview's choice, or the list in order skipping the cape", () => {
    expect(nextFidget(null, true, "tap", Math.random)).toBe("tap");
    expect(nextFidget(null, false, "cape", Math.random)).toBeNull();
    expect(nextFidget(null, false, "", Math.random)).toBe("look");
    expect(nextFidget("tap", false, "", Math.random)).toBe("inspect");
    expect(nextFidget("tap", true, "", Math.random)).toBe("cape");
    expect(nextFidget("inspect", true, "", Math.random)).toBe("look");
  });

  it("fades in, holds and fades out over its length", () => {
    expect(fidgetWeight("tap", 0, 1)).toBe(0);
    expect(fidgetWeight("tap", 1, 1)).toBe(1);
    expect(fidgetWeight("tap", 2.1, 1)).toBe(0);
    expect(fidgetWeight("tap", 1, 0.5)).toBeCloseTo(0.5);
  });
});
