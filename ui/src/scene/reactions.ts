// The figure's answers to clicks: an arm swing (a press on the page's empty
// background), a duck (a right click) and a hop with a wave (a click on the
// figure). Each runs on a progress from 0 to 1; 1 means at rest.

import { follow } from "./motion";
import type { Joint, Rig } from "./actions";

export const SWING_SECONDS = 0.3;
export const DUCK_SECONDS = 0.42;
export const HOP_SECONDS = 0.38;
export const GREET_SECONDS = 1.1;
/** The cape kick of a greeting hop. */
export const GREET_KICK = 2.4;

export interface Reactions {
  swing: number;
  duck: number;
  hop: number;
  /** Seconds of waving left. */
  greetLeft: number;
  waveWeight: number;
  waveClock: number;
}

export function restingReactions(): Reactions {
  return { swing: 1, duck: 1, hop: 1, greetLeft: 0, waveWeight: 0, waveClock: 0 };
}

export function reactionsSettled(r: Reactions): boolean {
  return r.swing >= 1 && r.duck >= 1 && r.hop >= 1 && r.greetLeft <= 0 && r.waveWeight === 0;
}

/** Starts an arm swing unless one is less than half done or the figure is already hitting. */
export function startSwing(r: Reactions, hitting: boolean): boolean {
  if (hitting || r.swing < 0.5) return false;
  r.swing = 0;
  return true;
}

/** Starts a duck, or ducks again from the mirrored point of a duck in its second half. */
export function startDuck(r: Reactions, lowered: boolean): boolean {
  if (lowered || r.duck < 0.5) return false;
  r.duck = 1 - r.duck;
  return true;
}

/** Starts waving and, unless a hop runs, a hop; answers the cape kick to give (0 for none). */
export function startGreet(r: Reactions): number {
  r.greetLeft = GREET_SECONDS;
  if (r.hop < 1) return 0;
  r.hop = 0;
  return GREET_KICK;
}

/** Advances every reaction by dt. `waveClockRuns`: the shown action leaves the right arm free. */
export function stepReactions(r: Reactions, dt: number, waveClockRuns: boolean): void {
  r.swing = Math.min(1, r.swing + dt / SWING_SECONDS);
  r.duck = Math.min(1, r.duck + dt / DUCK_SECONDS);
  r.hop = Math.min(1, r.hop + dt / HOP_SECONDS);
  r.greetLeft = Math.max(0, r.greetLeft - dt);
  const target = r.greetLeft > 0 ? 1 : 0;
  r.waveWeight += (target - r.waveWeight) * follow(12, dt);
  if (target === 0 && r.waveWeight < 0.002) r.waveWeight = 0;
  if (waveClockRuns) r.waveClock += dt;
}

/** Lays the running reactions over the posed figure; `backs` are what hangs on the back
 *  (cape, elytra) and dips with a duck. */
export function poseReactions(rig: Rig, r: Reactions, rightArmFree: boolean, backs: readonly Joint[] = [rig.cape]): void {
  if (r.swing < 1) poseSwing(rig, r.swing);
  if (r.duck < 1) poseDuck(rig, r.duck, backs);
  if (r.hop < 1) rig.figure.position.y += 3 * Math.sin(r.hop * Math.PI);
  if (rightArmFree && r.waveWeight > 0) {
    const arm = rig.rightArm.rotation;
    arm.x *= 1 - r.waveWeight;
    arm.z -= r.waveWeight * (2.45 + Math.sin(r.waveClock * 13) * 0.3);
  }
}

/** The game's own arm-swing motion at progress p. */
export function poseSwing(rig: Rig, p: number): void {
  const s = Math.sin(Math.sqrt(p) * 2 * Math.PI) * 0.2;
  const c = Math.sin(p * Math.PI);
  const { body, leftArm, rightArm, head } = rig;
  body.rotation.y -= s;
  rightArm.position.x += 5 - Math.cos(s) * 5;
  rightArm.position.z -= Math.sin(s) * 5;
  leftArm.position.x += Math.cos(s) * 5 - 5;
  leftArm.position.z += Math.sin(s) * 5;
  leftArm.rotation.x += s;
  leftArm.rotation.y -= s;
  rightArm.rotation.x -= Math.sin((1 - (1 - p) ** 4) * Math.PI) * 1.2 + c * (0.7 - head.rotation.x) * 0.75;
  rightArm.rotation.y -= 3 * s;
  rightArm.rotation.z += 0.4 * c;
}

/** A quick duck at progress p: down and up again. */
export function poseDuck(rig: Rig, p: number, backs: readonly Joint[]): void {
  const o = Math.sin(p * Math.PI);
  const { head, body, leftArm, rightArm, leftLeg, rightLeg } = rig;
  head.position.y -= 3.618 * o;
  body.rotation.x += 0.454 * o;
  body.position.y -= 2.104 * o;
  body.position.z -= 2.124 * o;
  for (const arm of [leftArm, rightArm]) {
    arm.rotation.x += 0.41 * o;
    arm.position.y -= 2.539 * o;
    arm.position.z += 0.168 * o;
  }
  leftLeg.position.z -= 3.45 * o;
  rightLeg.position.z -= 3.45 * o;
  for (const back of backs) {
    back.rotation.x += 0.294 * o;
    back.position.y -= 1.851 * o;
    back.position.z += 0.337 * o;
  }
}
