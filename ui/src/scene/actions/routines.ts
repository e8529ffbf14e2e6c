// The two choreographed loops: "flaunt" shows the cape off with a twirl, and
// "elytra" swaps the cape for wings, jumps, glides and lands.

import { mix, pulse, ramp, smooth, wrap } from "./math";
import type { PoseContext } from "./poses";
import {
  bend,
  CAPE_REST,
  type Rig,
  setArmPitch,
  setWings,
  WING_FLEX_PITCH,
  WING_FLEX_ROLL,
  WING_OPEN_PITCH,
  WING_OPEN_ROLL,
  WING_REST,
} from "./rig";

export const FLAUNT_LENGTH = 7;
export const ELYTRA_LENGTH = 8;

/** Moments of the elytra routine (seconds into its loop); the cape swap takes `swapFor`. */
export const elytraSchedule = {
  capeGoes: 0.7,
  wingsForm: 0.95,
  flexAt: 1.75,
  openAt: 2.25,
  foldAt: 4.45,
  landAt: 4.6,
  wingsGo: 5.8,
  capeForms: 5.95,
  swapFor: 0.75,
} as const;

/** Where in its loop the flaunt routine is; still mode holds one telling moment. */
export function flauntPhase(t: number, still: boolean): number {
  return still ? 1.75 : wrap(t, FLAUNT_LENGTH);
}

export function elytraPhase(t: number, still: boolean): number {
  return still ? 3.3 : wrap(t, ELYTRA_LENGTH);
}

const VIEWER_YAW = 0.95;

export function flauntPose(rig: Rig, t: number, context: PoseContext): void {
  const u = flauntPhase(t, context.still);
  const b = Math.sin(1.7 * t);
  const { figure, head, leftArm, rightArm } = rig;
  figure.rotation.x = -0.045 + 0.008 * b;
  head.rotation.x = -0.08;
  rightArm.rotation.z = -0.5 - 0.02 * b;
  leftArm.rotation.z = 0.5 + 0.02 * b;
  setArmPitch(rig, 0.32);
  rig.rightLeg.rotation.z = -0.05;
  rig.leftLeg.rotation.z = 0.05;
  let lean = CAPE_REST + 0.1 + 0.06 * Math.sin(2.2 * t) + 0.02 * Math.sin(5.3 * t);

  // The left arm swings out to present the cape.
  const out = pulse(u, 1, 0.45, 2.15, 0.45);
  leftArm.rotation.z = mix(leftArm.rotation.z, 1.2, out);
  leftArm.rotation.x = mix(leftArm.rotation.x, -0.3, out);

  // One full turn on the spot; the cape flies out with it.
  const r = ramp(u, 2.75, 1.05);
  const q = Math.sin(Math.PI * r);
  figure.rotation.y = 2 * Math.PI * smooth(r);
  figure.position.y = 1.2 * q;
  rightArm.rotation.z = mix(rightArm.rotation.z, -1.05, q);
  leftArm.rotation.z = mix(leftArm.rotation.z, 1.05, q);
  rightArm.rotation.x *= 1 - q;
  leftArm.rotation.x *= 1 - q;
  lean += 0.95 * q;

  // The cape settles after the twirl with a damped wobble.
  const n = u - 3.8;
  if (n > 0) lean += 0.28 * Math.exp(-4.5 * n) * Math.sin(13 * n);

  // The right arm goes up.
  const up = pulse(u, 4.05, 0.35, 5.5, 0.5);
  rightArm.rotation.z = mix(rightArm.rotation.z, -2.55, up);
  rightArm.rotation.x = mix(rightArm.rotation.x, -0.2, up);

  rig.cape.rotation.x = lean;
  // Looks at the viewer except while twirling.
  rig.look.yaw = VIEWER_YAW;
  rig.look.weight = 1 - pulse(u, 2.65, 0.25, 3.65, 0.35);
}

export function elytraPose(rig: Rig, t: number, context: PoseContext): void {
  const u = elytraPhase(t, context.still);
  const b = Math.sin(1.6 * t);
  const ready = pulse(u, 0.5, 0.35, 1.65, 0.35);
  const crouch = pulse(u, 1.75, 0.35, 2.25, 0.18) + pulse(u, 4.6, 0.2, 5.0, 0.45);
  const open = pulse(u, 2.25, 0.3, 4.45, 0.35);
  const air = pulse(u, 2.25, 0.45, 4.4, 0.4);
  const flap = Math.sin((u - 2.25) * 6.3);

  setWings(
    rig,
    mix(mix(WING_REST, WING_FLEX_PITCH, crouch), WING_OPEN_PITCH, open),
    mix(mix(WING_REST, WING_FLEX_ROLL, crouch), WING_OPEN_ROLL - 0.08 + 0.12 * flap, open),
  );

  const kick = 0.06 * Math.sin(3.1 * t);
  rig.rightLeg.rotation.x = air * (0.12 + kick);
  rig.leftLeg.rotation.x = air * (0.12 - kick);
  bend(rig, 0.22 * crouch);
  rig.figure.position.y += -0.9 * crouch + air * (3 - 0.45 * flap);
  rig.figure.rotation.x += 0.1 * air;
  rig.figure.rotation.y += 0.18 * air;

  const roll = 0.063 + 0.02 * b + 0.4 * air + 0.12 * ready;
  rig.rightArm.rotation.z = -roll;
  rig.leftArm.rotation.z = roll;
  setArmPitch(rig, 0.3 * ready + 0.25 * air + 0.2 * crouch);
  rig.head.rotation.x = -0.12 * air - 0.06 * ready;
  rig.cape.rotation.x = CAPE_REST + 0.012 * b + 0.22 * ready;
  rig.look.yaw = VIEWER_YAW;
  rig.look.weight = 1 - 0.55 * air;
}
