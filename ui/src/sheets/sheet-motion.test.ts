// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { recordAnimations } from "../effects/animation-testkit";
import { createSheetMotion, ENTER_FROM, LEAVE_TO } from "./sheet-motion";

afterEach(() => vi.restoreAllMocks());

const spring = { duration: 670, easing: "ease-out" };

describe("sheet motion", () => {
  it("replays one animation for every entrance and exit, and reports each exit once", () => {
    const made = recordAnimations();
    const card = document.createElement("section");
    const motion = createSheetMotion();
    const done = vi.fn();

    for (let visit = 0; visit < 5; visit += 1) {
      motion.enter(card, spring, false);
      expect(made[0].frames[0]).toEqual(ENTER_FROM);
      expect(made[0].timing.fill).toBe("none");
      made[0].finish();
      motion.leave(card, done);
      expect(made[0].frames.at(-1)).toEqual(LEAVE_TO);
      made[0].finish();
      expect(done).toHaveBeenCalledTimes(visit + 1);
    }

    expect(made).toHaveLength(1);
    expect(made[0].plays).toBe(10);
  });

  it("drops an exit that an entrance turns around", () => {
    const made = recordAnimations();
    const card = document.createElement("section");
    const motion = createSheetMotion();
    const done = vi.fn();

    motion.leave(card, done);
    motion.enter(card, spring, true);
    made[0].finish();

    expect(done).not.toHaveBeenCalled();
    expect(made).toHaveLength(1);
  });
});
