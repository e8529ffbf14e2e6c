import { describe, expect, it } from "vitest";
import { createRig } from "./rig";
import {
  blockSize,
  blockSpin,
  cartVisible,
  cartX,
  lidOpen,
  trackPiece,
  trackShadowOpacity,
} from "./rummage-props";
import { rummageHead, rummagePose } from "./rummage-pose";
import { RummageRun, type RummageCue } from "./rummage-run";
import { yardNeedsPlacing, yardWeightStep } from "./yard-weight";

/** Runs the play frame by frame (60 fps) until its clock has moved on to `until` (or a
 *  picked rummage has started over), collecting the cues with their times. */
function play(run: RummageRun, until: number, onFrame?: (time: number) => void): Array<[number, RummageCue]> {
  const cues: Array<[number, RummageCue]> = [];
  while (run.time < until - 1e-9) {
    if (run.advance(Math.min(1 / 60, until - run.time))) break;
    for (const cue of run.cues()) cues.push([run.time, cue]);
    onFrame?.(run.time);
  }
  return cues;
}

describe("rummage timeline", () => {
  it("searches at least 1.3 s for a task that ends early, then plays the rest", () => {
    const run = new RummageRun(false);
    run.start(true);
    play(run, 0.5);
    expect(run.searchEnd).toBe(Infinity);
    expect(run.release("found")).toBe(true);
    expect(run.searchEnd).toBeCloseTo(3.15, 9);
    expect(run.end).toBeCloseTo(6.1, 9);
    const phases = new Map<string, number>();
    play(run, 7, (t) => {
      if (!phases.has(run.phase)) phases.set(run.phase, t);
    });
    expect([...phases.keys()]).toEqual(["arrive", "search", "finish", "over"]);
    expect(phases.get("search")).toBeCloseTo(1.85, 1);
    expect(phases.get("finish")).toBeCloseTo(3.15, 1);
    expect(phases.get("over")).toBeCloseTo(6.1, 1);
    expect(run.taskRunning).toBe(false);
  });

  it("ends the search when a long task is released", () => {
    const run = new RummageRun(false);
    run.start(true);
    play(run, 10);
    expect(run.phase).toBe("search");
    expect(run.taskRunning).toBe(true);
    run.release("empty");
    expect(run.release("found")).toBe(false);
    expect(run.found).toBe(false);
    expect(run.searchEnd).toBeCloseTo(10, 9);
    expect(run.end).toBeCloseTo(12.95, 9);
  });

  it("fires the found cues once each at their moments, and none when empty", () => {
    const found = new RummageRun(false);
    found.start(true);
    play(found, 4);
    found.release("found");
    const cues = play(found, 20);
    expect(cues.map(([, cue]) => cue)).toEqual([
      { kind: "sparkles", count: 26 },
      { kind: "capeKick", strength: 2.2 },
      { kind: "capeKick", strength: 2.4 },
      { kind: "sparkles", count: 10 },
    ]);
    expect(cues.map(([t]) => t - 4)).toEqual([
      expect.closeTo(0.32, 1),
      expect.closeTo(0.32, 1),
      expect.closeTo(0.5, 1),
      expect.closeTo(2.545, 1),
    ]);

    const empty = new RummageRun(false);
    empty.start(true);
    play(empty, 4);
    empty.release("empty");
    expect(play(empty, 20)).toEqual([]);
  });

  it("loops a picked rummage every 8.8 s, always finding the block", () => {
    const run = new RummageRun(false);
    run.start(false);
    expect(run.searchEnd).toBeCloseTo(4.45, 9);
    expect(run.end).toBeCloseTo(7.4, 9);
    expect(run.release("empty")).toBe(false);
    const restarts: number[] = [];
    let clock = 0;
    const sparkles: number[] = [];
    for (let frame = 0; frame < 60 * 20; frame += 1) {
      clock += 1 / 60;
      if (run.advance(1 / 60)) restarts.push(clock);
      if (run.cues().some((cue) => cue.kind === "sparkles" && cue.count === 26)) sparkles.push(clock);
    }
    expect(restarts).toEqual([expect.closeTo(8.8, 1), expect.closeTo(17.6, 1)]);
    expect(sparkles).toEqual([expect.closeTo(4.77, 1), expect.closeTo(13.57, 1)]);
    expect(run.found).toBe(true);
  });

  it("turns a picked rummage into the task while it still searches", () => {
    const run = new RummageRun(false);
    run.start(false);
    play(run, 3);
    run.requestTask();
    expect(run.task).toBe(true);
    play(run, 9);
    expect(run.phase).toBe("search");
    run.release("found");
    expect(run.searchEnd).toBeCloseTo(9, 9);
  });

  it("makes the next round the task when the request comes after the search", () => {
    const run = new RummageRun(false);
    run.start(false);
    play(run, 5);
    run.requestTask();
    expect(run.task).toBe(false);
    play(run, 9);
    expect(run.task).toBe(true);
    expect(run.time).toBe(0);
    expect(run.taskRunning).toBe(true);
  });

  it("drops a pending task whose task ended during the rest", () => {
    const run = new RummageRun(false);
    run.start(false);
    play(run, 5);
    run.requestTask();
    run.release("found");
    play(run, 9);
    expect(run.time).toBe(0);
    expect(run.task).toBe(false);
    expect(run.taskRunning).toBe(false);
  });

  it("holds one frame of the search in still mode and lets a released task go", () => {
    const run = new RummageRun(true);
    run.start(true);
    expect(run.time).toBe(2.85);
    expect(run.advance(5)).toBe(false);
    expect(run.time).toBe(2.85);
    expect(run.phase).toBe("search");
    expect(run.taskRunning).toBe(true);
    run.release("found");
    expect(run.taskRunning).toBe(false);
    expect(run.cues()).toEqual([]);
  });
});

describe("rummage pose", () => {
  const E = 4;

  function at(time: number, found = true, end = E) {
    const rig = createRig();
    rummagePose(rig, time, end, found);
    rummageHead(rig, time, end, found);
    return rig;
  }

  it("stands upright before the bend and bends over the chest while searching", () => {
    const start = at(0);
    expect(start.figure.rotation.x).toBe(0);
    expect(start.rightArm.rotation.x).toBeCloseTo(0, 9);
    for (const time of [2, 2.5, 3, 3.5]) {
      const rig = at(time, true, Infinity);
      expect(rig.figure.rotation.x).toBeGreaterThan(0.7);
      expect(rig.figure.rotation.x).toBeLessThan(0.95);
      expect(rig.rightLeg.rotation.x).toBeCloseTo(-rig.figure.rotation.x, 9);
      expect(rig.rightArm.rotation.x).toBeLessThan(-0.8);
    }
  });

  it("reaches deeper from 1.9 s to 2.45 s of every 2.9 s of search", () => {
    const arm = (time: number) => at(time, true, Infinity).rightArm.rotation.x;
    const left = (time: number) => at(time, true, Infinity).leftArm.rotation.x;
    // The left arm does not reach: the difference shows the deep reach alone.
    const reach = (time: number) => arm(time) - left(time) - 2 * 0.42 * Math.sin(8.4 * time);
    expect(reach(1.85 + 2.175)).toBeCloseTo(-2.3, 6);
    expect(reach(1.85 + 2.9 + 2.175)).toBeCloseTo(-2.3, 6);
    expect(reach(1.85 + 1.5)).toBeCloseTo(0, 9);
  });

  it("holds the block up and hops when found", () => {
    const up = at(E + 1.2);
    expect(up.rightArm.rotation.z).toBeGreaterThan(-2.86);
    expect(up.rightArm.rotation.z).toBeLessThan(-2.14);
    expect(up.rightArm.rotation.x).toBeCloseTo(-0.15, 6);
    expect(at(E + 0.69).figure.position.y).toBeCloseTo(2.2, 6);
    expect(at(E + 0.95).figure.position.y).toBeCloseTo(0, 9);
  });

  it("shrugs and shakes the head when empty", () => {
    const shrug = at(E + 1, false);
    expect(shrug.rightArm.rotation.z).toBeCloseTo(-0.6, 6);
    expect(shrug.leftArm.rotation.z).toBeCloseTo(0.6, 6);
    expect(shrug.leftArm.rotation.x).toBeCloseTo(-0.55, 6);
    expect(shrug.head.rotation.z).toBeCloseTo(0.12, 6);
    expect(shrug.head.rotation.y).toBeCloseTo(0.28 * Math.sin(10), 6);
    expect(at(E + 1.2, false).rightArm.rotation.z).toBeGreaterThan(-0.7);
  });

  it("watches the cart arrive and leave", () => {
    expect(at(0.6).head.rotation.y).toBeGreaterThan(0.8);
    expect(at(E + 2.2).head.rotation.y).toBeLessThan(-0.5);
    expect(at(E + 2.2).figure.rotation.y).toBeLessThan(0);
    expect(at(2.5, true, Infinity).head.rotation.y).toBe(0);
  });

  it("gives finite poses for every edge time, search end open or not", () => {
    for (const end of [Infinity, 3.15]) {
      for (const time of [-1, 0, 3.15, 6.1, 100]) {
        const rig = at(time, false, end);
        for (const joint of [rig.figure, rig.head, rig.rightArm, rig.cape]) {
          for (const v of [...Object.values(joint.rotation), ...Object.values(joint.position)]) {
            expect(Number.isFinite(v)).toBe(true);
          }
        }
      }
    }
  });
});

describe("yard props", () => {
  const E = 3.15;

  it("rolls the cart in from +46 with an overshoot and out to -46", () => {
    expect(cartX(0, E)).toBe(46);
    expect(cartX(0.35, E)).toBe(46);
    expect(cartX(1.55, E)).toBeCloseTo(0, 9);
    expect(Math.min(...[1.2, 1.3, 1.4, 1.5].map((t) => cartX(t, E)))).toBeLessThan(0);
    expect(cartX(E + 1, E)).toBeCloseTo(0, 9);
    expect(cartX(E + 2.4, E)).toBeCloseTo(-46, 9);
    expect(cartX(50, Infinity)).toBeCloseTo(0, 9);
    expect([0.34, 0.35, E + 2.39, E + 2.41].map((t) => cartVisible(t, E))).toEqual([false, true, true, false]);
  });

  it("lays the four track pieces one after another and clears them before the end", () => {
    const laid = (t: number) => [0, 1, 2, 3].map((i) => trackPiece(i, t, E) > 0.002);
    expect(laid(0)).toEqual([false, false, false, false]);
    expect(laid(0.1)).toEqual([true, true, false, false]);
    expect(laid(0.3)).toEqual([true, true, true, true]);
    expect(trackShadowOpacity(1, E)).toBeCloseTo(0.8, 9);
    expect(laid(E + 2.75)).toEqual([false, false, true, true]);
    expect(laid(E + 2.95)).toEqual([false, false, false, false]);
    expect(trackShadowOpacity(E + 2.95, E)).toBe(0);
  });

  it("opens the lid before the search and shuts it after", () => {
    expect(lidOpen(1.5, E)).toBe(0);
    expect(lidOpen(1.85, E)).toBeCloseTo(1, 9);
    expect(lidOpen(30, Infinity)).toBeCloseTo(1, 9);
    expect(lidOpen(E + 0.55, E)).toBe(0);
  });

  it("pops the found block in after the search and puts it away", () => {
    expect(blockSize(E + 0.1, E)).toBe(0);
    expect(blockSize(E + 1, E)).toBeCloseTo(1, 9);
    expect(blockSize(E + 2.65, E)).toBe(0);
    expect(blockSize(40, Infinity)).toBe(0);
    expect(blockSpin(E + 0.1, E) - 0.2 * Math.sin(5 * (E + 0.1))).toBeCloseTo(2 * Math.PI, 9);
    expect(blockSpin(E + 1, E)).toBeCloseTo(0.2 * Math.sin(5 * (E + 1)), 9);
  });
});

describe("yard weight", () => {
  it.each([
    [0, true, 0.016, false, 1],
    [1, false, 0.15, false, 0.5],
    [0.1, false, 0.15, false, 0],
    [1, false, 0.016, true, 0],
  ])("from %f (rummage shown: %s, dt %f, still: %s) to %f", (weight, shown, dt, still, expected) => {
    expect(yardWeightStep(weight, shown, dt, still)).toBeCloseTo(expected, 9);
  });

  it("places the props once more in the frame the yard vanishes", () => {
    expect([yardNeedsPlacing(0.2, 0), yardNeedsPlacing(0, 0), yardNeedsPlacing(0, 0.5)]).toEqual([true, false, true]);
  });
});
