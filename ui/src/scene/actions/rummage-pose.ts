// The figure's part of the rummage play: bending over the chest and searching,
// then holding up the found block and hopping, or shrugging when nothing was
// found. The head follows the cart while it comes and goes.

import { clamp, mix, pulse, ramp, rise } from "./math";
import { cartX } from "./rummage-props";
import { rummageTiming as beat } from "./rummage-timing";
import { bend, CAPE_REST, type Rig } from "./rig";

const REACH_CYCLE = 2.9;

/** A deeper reach into the chest from 1.9 s to 2.45 s of every 2.9 s of searching. */
export function deepReach(searching: number): number {
  const v = ((((searching % REACH_CYCLE) + REACH_CYCLE) % REACH_CYCLE) - 1.9) / 0.55;
  return v > 0 && v < 1 ? Math.sin(Math.PI * v) ** 2 : 0;
}

/** How far the figure is bent over the chest. */
export function bendWeight(time: number, searchEnd: number): number {
  return rise(time, beat.bendAt, beat.bendFor) * (1 - rise(time, searchEnd, beat.riseFor));
}

/** The body, arms and cape at sequence time T with search end E. */
export function rummagePose(rig: Rig, time: number, searchEnd: number, found: boolean): void {
  const b = bendWeight(time, searchEnd);
  const q = 8.4 * time;
  const o = 0.86 + 0.04 * Math.sin(0.5 * q);
  const d = time > beat.searchFrom ? deepReach(time - beat.searchFrom) * b : 0;
  bend(rig, (o - 0.12 * d) * b);
  rig.figure.position.z -= 1.4 * b;
  rig.figure.rotation.z = 0.03 * Math.sin(0.5 * q) * b;

  const m = 0.063 + 0.03 * Math.cos(1.6 * time);
  const a = 0.42 * Math.sin(q);
  const { rightArm, leftArm, head } = rig;
  rightArm.rotation.x = (-o - 0.5 + a - 2.3 * d) * b;
  leftArm.rotation.x = (-o - 0.5 - a) * b;
  rightArm.rotation.z = mix(-m, -0.1 + 0.12 * Math.cos(q) - 0.2 * d, b);
  leftArm.rotation.z = mix(m, 0.1 + 0.12 * Math.cos(q), b);
  head.rotation.x = (0.24 - 0.45 * d) * b;
  rig.cape.rotation.x = mix(
    CAPE_REST + 0.01 * Math.sin(1.6 * time),
    CAPE_REST - 0.04 + 0.025 * Math.sin(q) + 0.12 * d,
    b,
  );

  if (time < searchEnd) return;
  const after = time - searchEnd;
  if (found) {
    // The right arm holds the block up and waves it; then a hop.
    const up = pulse(time, searchEnd, 0.45, searchEnd + beat.putAwayAt, 0.4);
    const wave = 0.35 * Math.sin(9 * after) * rise(time, searchEnd + beat.waveAt, 0.3);
    rightArm.rotation.z = mix(rightArm.rotation.z, -2.5 + wave, up);
    rightArm.rotation.x = mix(rightArm.rotation.x, -0.15, up);
    leftArm.rotation.z += 0.25 * up;
    head.rotation.x -= 0.3 * up;
    const hop = ramp(time, searchEnd + beat.hopAt, beat.hopFor);
    if (hop > 0 && hop < 1) rig.figure.position.y += 2.2 * Math.sin(Math.PI * hop);
  } else {
    const s = shrug(time, searchEnd);
    rightArm.rotation.z = mix(rightArm.rotation.z, -0.6, s);
    leftArm.rotation.z = mix(leftArm.rotation.z, 0.6, s);
    rightArm.rotation.x = mix(rightArm.rotation.x, -0.55, s);
    leftArm.rotation.x = mix(leftArm.rotation.x, -0.55, s);
    head.rotation.z = 0.12 * s;
  }
}

function shrug(time: number, searchEnd: number): number {
  return pulse(time, searchEnd + 0.3, 0.3, searchEnd + 1.5, 0.4);
}

/** The head, applied after the avatar's own head look: it watches the cart come and go,
 *  glances at the found block, or shakes after an empty search. */
export function rummageHead(rig: Rig, time: number, searchEnd: number, found: boolean): void {
  const watch =
    pulse(time, 0.25, 0.4, beat.bendAt, 0.3) +
    pulse(time, searchEnd + beat.leaveAt, 0.4, searchEnd + 2.55, 0.4);
  const towards = clamp(Math.atan2(cartX(time, searchEnd), 12), -1, 1);
  const head = rig.head.rotation;
  head.y = mix(head.y, towards, watch);
  rig.figure.rotation.y += 0.15 * towards * watch;
  if (time < searchEnd) return;
  if (found) {
    head.y = mix(head.y, -0.35, pulse(time, searchEnd + 0.2, 0.3, searchEnd + 1, 0.4));
  } else {
    head.y += 0.28 * Math.sin(10 * (time - searchEnd)) * shrug(time, searchEnd);
  }
}
