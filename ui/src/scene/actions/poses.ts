// The looping pose actions. Each is called with the action clock t (seconds)
// after the avatar has put the figure in its rest pose, and sets only the
// joints it moves.

import { clamp, smooth } from "./math";
import { CAPE_REST, setArmPitch, setWings, type Rig, WING_OPEN_PITCH, WING_OPEN_ROLL } from "./rig";

export interface PoseContext {
  /** Still mode: looped routines show one fixed moment. */
  still: boolean;
}

export type PoseFunction = (rig: Rig, t: number, context: PoseContext) => void;

export function runPose(rig: Rig, t: number): void {
  const p = 9.6 * t + Math.PI / 2;
  const c = Math.cos(p);
  rig.leftLeg.rotation.x = -0.72 * c;
  rig.rightLeg.rotation.x = 0.72 * c;
  rig.leftArm.rotation.x = 0.66 * c;
  rig.rightArm.rotation.x = -0.66 * c;
  rig.leftArm.rotation.z = 0.04 * c + 0.1;
  rig.rightArm.rotation.z = -0.04 * c - 0.1;
  rig.figure.position.y = 0.7 * Math.abs(c);
  rig.figure.rotation.x = 0.1;
  rig.cape.rotation.x = CAPE_REST + 0.36 + 0.07 * Math.sin(2 * p);
}

export function swimPose(rig: Rig, t: number): void {
  const r = smooth(clamp(2 * t, 0, 1));
  const s = 3.4 * t;
  rig.figure.rotation.x = 1.42;
  rig.figure.position.y = -6;
  rig.head.rotation.x = -0.82;
  rig.rightArm.rotation.x = -r * (Math.PI + 0.62 * Math.sin(s));
  rig.leftArm.rotation.x = -r * (Math.PI - 0.62 * Math.sin(s));
  rig.rightArm.rotation.z = -0.18;
  rig.leftArm.rotation.z = 0.18;
  rig.rightLeg.rotation.x = 0.3 * Math.sin(1.7 * s);
  rig.leftLeg.rotation.x = -0.3 * Math.sin(1.7 * s);
  rig.cape.rotation.x = CAPE_REST - 0.06 + 0.04 * Math.sin(1.3 * s);
}

export function flyPose(rig: Rig, t: number): void {
  const p = 6.5 * t;
  const half = Math.sin(0.5 * p);
  rig.figure.rotation.x = 0.96;
  rig.figure.position.y = -3 + 0.7 * Math.sin(1.5 * t);
  rig.head.rotation.x = -0.72;
  rig.rightArm.rotation.z = -0.62 + 0.03 * half;
  rig.leftArm.rotation.z = 0.62 - 0.03 * half;
  rig.rightLeg.rotation.x = 0.08 + 0.05 * half;
  rig.leftLeg.rotation.x = 0.08 - 0.05 * half;
  rig.cape.rotation.x = CAPE_REST + 0.16 + 0.07 * Math.sin(p) + 0.03 * Math.sin(2.3 * p);
  setWings(rig, WING_OPEN_PITCH, WING_OPEN_ROLL + 0.03 * Math.sin(p));
}

export function dancePose(rig: Rig, t: number): void {
  const p = 1.9 * t;
  const s = Math.sin(Math.PI * p);
  const a = Math.abs(s);
  const h = 0.5 + 0.5 * s;
  rig.figure.position.y = 0.9 * a;
  rig.figure.rotation.y = 0.24 * Math.sin((Math.PI * p) / 2);
  rig.figure.rotation.z = 0.07 * s;
  rig.head.rotation.z = -0.1 * s;
  rig.head.rotation.x = 0.1 * (1 - a);
  rig.rightArm.rotation.z = -0.2 - 2.2 * h;
  rig.leftArm.rotation.z = 0.2 + 2.2 * (1 - h);
  rig.rightArm.rotation.x = -0.3 * (1 - h);
  rig.leftArm.rotation.x = -0.3 * h;
  rig.rightLeg.rotation.z = -0.2 * Math.max(0, -s);
  rig.leftLeg.rotation.z = 0.2 * Math.max(0, s);
  rig.cape.rotation.x = CAPE_REST + 0.06 + 0.12 * Math.abs(Math.sin(Math.PI * p - 0.5));
}

export function cheerPose(rig: Rig, t: number): void {
  const j = Math.abs(Math.sin((Math.PI * t) / 0.62));
  const w = 0.12 * Math.sin(4.2 * t);
  rig.figure.position.y = 2.2 * j;
  rig.head.rotation.x = -0.24;
  rig.rightArm.rotation.z = -(2.5 + 0.3 * j) + w;
  rig.leftArm.rotation.z = 2.5 + 0.3 * j + w;
  setArmPitch(rig, -0.15);
  rig.rightLeg.rotation.z = -0.1 * j;
  rig.leftLeg.rotation.z = 0.1 * j;
  rig.cape.rotation.x = CAPE_REST + 0.08 + 0.22 * (1 - j);
}

export function sitPose(rig: Rig, t: number): void {
  const p = 1.6 * t;
  rig.figure.position.y = -10;
  rig.figure.rotation.x = -0.05 + 0.012 * Math.sin(p);
  rig.head.rotation.x = 0.06;
  rig.rightLeg.rotation.x = -1.6 + 0.03 * Math.sin(0.7 * p);
  rig.leftLeg.rotation.x = -1.6 - 0.03 * Math.sin(0.7 * p + 1);
  rig.rightLeg.rotation.z = -0.2;
  rig.leftLeg.rotation.z = 0.2;
  setArmPitch(rig, -1.02 + 0.02 * Math.sin(p));
  rig.rightArm.rotation.z = -0.06;
  rig.leftArm.rotation.z = 0.06;
  rig.cape.rotation.x = CAPE_REST + 0.38;
}
