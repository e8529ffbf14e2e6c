import { describe, expect, it } from "vitest";
import { ActionDirector, BORED_AFTER_MS, TASK_HOLD_MS } from "./action-director";

const home = { active: true, studio: false, rummageTaskRunning: false };

function director(requested: "idle" | "walk" = "idle", still = false) {
  return new ActionDirector(requested, 0, { boredAfter: BORED_AFTER_MS, still });
}

describe("boredom", () => {
  it("sits the idle figure down after 45 s without input and stands it up on input", () => {
    const d = director();
    expect(d.checkBoredom(44_999, home)).toBe(false);
    expect(d.checkBoredom(45_000, home)).toBe(true);
    expect(d.evaluate(45_000, home)).toMatchObject({ from: "idle", to: "sit", blend: 0.46 });
    d.input(50_000);
    expect(d.evaluate(50_000, home)).toMatchObject({ from: "sit", to: "idle" });
    // The quiet time counts again from the input.
    expect(d.checkBoredom(94_999, home)).toBe(false);
    expect(d.checkBoredom(95_000, home)).toBe(true);
  });

  it("never sits while another action is picked, a task runs, the wardrobe is open or in still mode", () => {
    const walking = director("walk");
    expect(walking.checkBoredom(10 * BORED_AFTER_MS, home)).toBe(false);

    const tasked = director();
    tasked.task = "run";
    expect(tasked.checkBoredom(BORED_AFTER_MS, home)).toBe(false);

    expect(director().checkBoredom(BORED_AFTER_MS, { ...home, studio: true })).toBe(false);
    expect(director().checkBoredom(BORED_AFTER_MS, { ...home, active: false })).toBe(false);
    expect(director("idle", true).checkBoredom(BORED_AFTER_MS, home)).toBe(false);
  });

  it("ends with a newly picked action or an opened wardrobe", () => {
    const d = director();
    d.checkBoredom(BORED_AFTER_MS, home);
    expect(d.request("idle")).toBe(false);
    expect(d.bored).toBe(true);
    expect(d.request("walk")).toBe(true);
    expect(d.desired()).toBe("walk");

    const e = director();
    e.checkBoredom(BORED_AFTER_MS, home);
    e.wake();
    expect(e.desired()).toBe("idle");
  });
});

describe("switching", () => {
  it("holds a short task at least 1.1 s, even when it ends sooner", () => {
    const d = director();
    d.task = "run";
    expect(d.evaluate(1000, home)).toMatchObject({ to: "run", asTask: true, blend: 0.26 });
    d.task = null;
    expect(d.evaluate(1000 + TASK_HOLD_MS - 1, home)).toBeNull();
    expect(d.evaluate(1000 + TASK_HOLD_MS, home)).toMatchObject({ from: "run", to: "idle" });
  });

  it("keeps a task rummage on until it has played out", () => {
    const d = director();
    d.task = "rummage";
    expect(d.evaluate(0, home)).toMatchObject({ to: "rummage", asTask: true, blend: 0.46 });
    d.task = null;
    expect(d.evaluate(100, { ...home, rummageTaskRunning: true })).toBeNull();
    expect(d.evaluate(200, home)).toMatchObject({ from: "rummage", to: "idle" });
  });

  it("puts the task before boredom and boredom before the picked action", () => {
    const d = director("idle");
    d.checkBoredom(BORED_AFTER_MS, home);
    expect(d.desired()).toBe("sit");
    d.task = "rummage";
    expect(d.desired()).toBe("rummage");
  });
});
