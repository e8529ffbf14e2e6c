import { describe, expect, it } from "vitest";
import { Euler, Object3D, Quaternion } from "three";
import { angularVelocity, blendTerms, InertialBlend, PoseHistory, readPose } from "./inertial-blend";

function posed(joint: Object3D, pitch: number, y: number): void {
  joint.rotation.set(pitch, 0, 0);
  joint.position.set(0, y, 0);
}

describe("inertial blend", () => {
  it("starts where the old action left off and ends on the new one", () => {
    const joint = new Object3D();
    const history = new PoseHistory();
    // The old action held still at pitch 1, height 2.
    posed(joint, 1, 2);
    history.record(readPose([joint]), 1 / 60, 0);
    history.record(readPose([joint]), 1 / 60, 16);

    const blend = new InertialBlend();
    const dt = 1 / 60;
    blend.capture([joint], () => posed(joint, 0, 0));
    blend.start(history, 0.26, dt, 20);

    posed(joint, 0, 0);
    blend.apply([joint], dt);
    expect(joint.rotation.x).toBeCloseTo(1, 5);
    expect(joint.position.y).toBeCloseTo(2, 5);

    let frames = 1;
    while (blend.running) {
      posed(joint, 0, 0);
      blend.apply([joint], dt);
      frames += 1;
    }
    expect(frames).toBe(Math.ceil(0.26 / dt) + 1);
    posed(joint, 0, 0);
    blend.apply([joint], dt);
    expect(joint.rotation.x).toBeCloseTo(0, 5);
    expect(joint.position.y).toBeCloseTo(0, 5);
  });

  it("carries on the old motion instead of stopping dead", () => {
    const joint = new Object3D();
    const history = new PoseHistory();
    posed(joint, 0, 0);
    history.record(readPose([joint]), 0.02, 0);
    posed(joint, 0.1, 0);
    history.record(readPose([joint]), 0.02, 20);

    const blend = new InertialBlend();
    blend.capture([joint], () => posed(joint, 0.1, 0));
    blend.start(history, 0.46, 0.02, 30);
    posed(joint, 0.1, 0);
    blend.apply([joint], 0.02);
    // Moving at 5 rad/s, the first blended frame is one step further along.
    expect(joint.rotation.x).toBeCloseTo(0.2, 4);
    posed(joint, 0.1, 0);
    blend.apply([joint], 0.02);
    expect(joint.rotation.x).toBeGreaterThan(0.2);
  });

  it("ignores a stale last frame and clamps wild turns to 14 rad/s", () => {
    const joint = new Object3D();
    const history = new PoseHistory();
    posed(joint, 0, 0);
    history.record(readPose([joint]), 0.02, 0);
    posed(joint, 3, 0);
    history.record(readPose([joint]), 0.02, 20);
    expect(history.velocities(200)!.angular[0]!.length()).toBe(0);
    expect(history.velocities(30)!.angular[0]!.length()).toBeCloseTo(14);
  });

  it("measures angular velocity as axis times angle over time", () => {
    const from = new Quaternion();
    const to = new Quaternion().setFromEuler(new Euler(0, 0.3, 0));
    const velocity = angularVelocity(from, to, 0.1);
    expect(velocity.y).toBeCloseTo(3);
    expect(blendTerms(0, 0.26)).toEqual({ weight: 1, velocity: 0 });
    expect(blendTerms(0.13, 0.26).weight).toBeCloseTo(0.5);
  });
});
