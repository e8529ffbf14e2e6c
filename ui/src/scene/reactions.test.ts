import { describe, expect, it } from "vitest";
import { createRig } from "./actions";
import { DUCK_SECONDS, poseReactions, reactionsSettled, restingReactions, startDuck, startGreet, startSwing, stepReactions } from "./reactions";

describe("click reactions", () => {
  it("ignores a second duck in the first half and ducks again from the second half", () => {
    const r = restingReactions();
    expect(startDuck(r, false)).toBe(true);
    stepReactions(r, DUCK_SECONDS * 0.3, true);
    expect(startDuck(r, false)).toBe(false);
    stepReactions(r, DUCK_SECONDS * 0.4, true);
    const before = createRig();
    poseReactions(before, r, true);
    expect(startDuck(r, false)).toBe(true);
    expect(r.duck).toBeCloseTo(0.3);
    // The mirrored point has the same pose, so the figure goes down again without a jump.
    const after = createRig();
    poseReactions(after, r, true);
    expect(after.head.position.y).toBeCloseTo(before.head.position.y);
    expect(startDuck(restingReactions(), true)).toBe(false);
  });

  it("swings only when the last swing is half done and never over a hit", () => {
    const r = restingReactions();
    expect(startSwing(r, true)).toBe(false);
    expect(startSwing(r, false)).toBe(true);
    stepReactions(r, 0.1, true);
    expect(startSwing(r, false)).toBe(false);
    stepReactions(r, 0.06, true);
    expect(startSwing(r, false)).toBe(true);
  });

  it("greets with a hop that kicks the cape once, a wave, and then settles", () => {
    const r = restingReactions();
    expect(startGreet(r)).toBe(2.4);
    expect(startGreet(r)).toBe(0);
    stepReactions(r, 0.19, true);
    const rig = createRig();
    poseReactions(rig, r, true);
    expect(rig.figure.position.y).toBeGreaterThan(2.9);
    expect(rig.rightArm.rotation.z).toBeLessThan(-0.5);
    for (let i = 0; i < 120; i += 1) stepReactions(r, 1 / 60, true);
    expect(reactionsSettled(r)).toBe(true);
  });
});
