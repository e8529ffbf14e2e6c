import { describe, expect, it } from "vitest";
import { actionNames, isLibraryAction, isPoseAction, libraryActions } from "./catalog";
import { easeBack, ramp, smoothstep } from "./math";
import { poseActions, type LoopingPoseName } from "./pose-table";
import { CAPE_REST, createRig, jointNames, type Rig, WING_OPEN_PITCH, WING_OPEN_ROLL, WING_REST } from "./rig";

function posed(name: LoopingPoseName, t: number, still = false): Rig {
  const rig = createRig();
  poseActions[name](rig, t, { still });
  return rig;
}

function allNumbers(rig: Rig): number[] {
  return [
    ...jointNames.flatMap((name) => {
      const { rotation: r, position: p } = rig[name];
      return [r.x, r.y, r.z, p.x, p.y, p.z];
    }),
    rig.look.yaw,
    rig.look.weight,
  ];
}

describe("helpers", () => {
  it.each([
    [ramp(-1, 0, 1), 0],
    [ramp(0.5, 0, 2), 0.25],
    [ramp(9, 0, 2), 1],
    [smoothstep(-24, -16, -20), 0.5],
    [smoothstep(-24, -16, -30), 0],
    [easeBack(0, 1.6), 0],
    [easeBack(1, 1.6), 1],
  ])("%f is %f", (value, expected) => {
    expect(value).toBeCloseTo(expected, 9);
  });

  it("easeBack overshoots before it settles", () => {
    expect(Math.max(...[0.6, 0.7, 0.8, 0.9].map((x) => easeBack(x, 1.6)))).toBeGreaterThan(1);
  });

  it("derives the open-wing angles from the rest angle", () => {
    expect(WING_OPEN_PITCH).toBeCloseTo(0.34126, 5);
    expect(WING_OPEN_ROLL).toBeCloseTo(1.453716, 5);
  });
});

describe("catalog", () => {
  it("splits the fourteen actions into five library animations and nine poses", () => {
    expect(actionNames).toHaveLength(14);
    expect(actionNames.filter(isLibraryAction)).toEqual(["idle", "walk", "wave", "crouch", "hit"]);
    expect(actionNames.filter(isPoseAction).sort()).toEqual([...Object.keys(poseActions), "rummage"].sort());
    expect(libraryActions.hit.speed).toBe(1.15);
    expect(libraryActions.crouch).toMatchObject({ base: "idle", overlay: "crouch", once: true });
  });
});

describe("pose functions", () => {
  const names = Object.keys(poseActions) as LoopingPoseName[];

  it.each(names)("%s gives finite values at edge times", (name) => {
    for (const t of [-3.7, 0, 0.001, 7, 8, 1e4]) {
      for (const value of allNumbers(posed(name, t))) expect(Number.isFinite(value)).toBe(true);
    }
  });

  it.each([
    // action, t, joint path, value
    ["run", 0, "leftArm.rotation.z", 0.1],
    ["run", 0, "figure.position.y", 0],
    ["run", Math.PI / 19.2, "figure.position.y", 0.7],
    ["run", 0, "cape.rotation.x", CAPE_REST + 0.36],
    ["swim", 0, "rightArm.rotation.x", 0],
    ["swim", 0, "figure.position.y", -6],
    ["fly", 0, "leftWing.rotation.x", WING_OPEN_PITCH],
    ["fly", 0, "rightWing.rotation.z", -WING_OPEN_ROLL],
    ["cheer", 0, "figure.position.y", 0],
    ["cheer", 0.31, "figure.position.y", 2.2],
    ["cheer", 0.62, "figure.position.y", 0],
    ["cheer", 0.31, "leftArm.rotation.z", 2.8 + 0.12 * Math.sin(4.2 * 0.31)],
    ["dance", 0, "rightArm.rotation.z", -1.3],
    ["dance", 0.5 / 1.9, "figure.position.y", 0.9],
    ["sit", 0, "figure.position.y", -10],
    ["sit", 0, "rightLeg.rotation.x", -1.6],
  ] as const)("%s at %f sets %s to %f", (name, t, path, expected) => {
    const [joint, kind, axis] = path.split(".") as ["figure", "rotation", "x"];
    expect(posed(name, t)[joint][kind][axis]).toBeCloseTo(expected, 6);
  });

  it("swims with the arms coming up over half a second", () => {
    const reach = (t: number) => -posed("swim", t).rightArm.rotation.x;
    expect(reach(0.25)).toBeGreaterThan(0.3);
    expect(reach(0.25)).toBeLessThan(reach(0.5) - 1);
    expect(reach(0.5)).toBeGreaterThan(Math.PI - 0.63);
  });

  it("leaves untouched joints at rest", () => {
    const rest = createRig();
    const rig = posed("cheer", 1.3);
    expect(rig.body).toEqual(rest.body);
    expect(rig.leftWing).toEqual(rest.leftWing);
    expect(rig.look).toEqual(rest.look);
  });
});

describe("flaunt routine", () => {
  const yaw = (t: number) => posed("flaunt", t).figure.rotation.y;

  it("turns exactly once, between 2.75 s and 3.8 s of every 7 s", () => {
    for (const loop of [0, 7, 14]) {
      expect(yaw(loop + 2.7)).toBe(0);
      expect(yaw(loop + 3.275)).toBeCloseTo(Math.PI, 6);
      expect(yaw(loop + 3.8)).toBeCloseTo(2 * Math.PI, 6);
      expect(yaw(loop + 6.9)).toBeCloseTo(2 * Math.PI, 6);
    }
    let last = -1;
    for (let t = 2.75; t <= 3.8; t += 0.05) {
      expect(yaw(t)).toBeGreaterThanOrEqual(last);
      last = yaw(t);
    }
  });

  it("looks at the viewer except while twirling", () => {
    expect(posed("flaunt", 1).look).toEqual({ yaw: 0.95, weight: 1 });
    expect(posed("flaunt", 3.3).look.weight).toBe(0);
    expect(posed("flaunt", 4.2).look.weight).toBeCloseTo(1, 6);
  });

  it("shows the left arm out in still mode whatever the clock says", () => {
    for (const t of [0, 5, 123.4]) {
      const rig = posed("flaunt", t, true);
      expect(rig.figure.rotation.y).toBe(0);
      expect(rig.leftArm.rotation.z).toBeCloseTo(1.2, 6);
      expect(rig.leftArm.rotation.x).toBeCloseTo(-0.3, 6);
    }
  });

  it("wraps negative times into the loop", () => {
    expect(yaw(-3.725)).toBeCloseTo(Math.PI, 6);
  });
});

describe("elytra routine", () => {
  it.each([
    // phase in the loop, wing pitch, lifted off the ground
    [0, WING_REST, false],
    [2.15, 0.6981317, false],
    [3.3, WING_OPEN_PITCH, true],
    [4.0, WING_OPEN_PITCH, true],
    [5.5, WING_REST, false],
  ] as const)("at %f s the wings pitch %f (flying: %s)", (u, pitch, flying) => {
    for (const loop of [0, 8, 16]) {
      const rig = posed("elytra", loop + u);
      expect(rig.leftWing.rotation.x).toBeCloseTo(pitch, 4);
      expect(rig.rightWing.rotation.x).toBeCloseTo(pitch, 4);
      expect(rig.rightWing.rotation.z).toBeCloseTo(-rig.leftWing.rotation.z, 9);
      expect(rig.figure.position.y > 1).toBe(flying);
    }
  });

  it("crouches before the jump and on landing", () => {
    expect(posed("elytra", 2.1).figure.rotation.x).toBeGreaterThan(0.2);
    expect(posed("elytra", 4.9).figure.rotation.x).toBeGreaterThan(0.15);
    expect(posed("elytra", 6.5).figure.rotation.x).toBe(0);
  });

  it("flies in still mode", () => {
    const a = posed("elytra", 0, true);
    expect(a.figure.position.y).toBeGreaterThan(2);
    expect(a.leftWing.rotation.x).toBeCloseTo(WING_OPEN_PITCH, 6);
    expect(a.look.weight).toBeCloseTo(0.45, 6);
  });
});
