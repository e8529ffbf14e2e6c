// Where the yard's props are at sequence time T with search end E: pure
// numbers, so the three.js side only copies them onto its objects.

import { easeBack, ramp, smoothstep } from "./math";
import { rummageTiming as beat } from "./rummage-timing";

export const TRACK_PIECES = 4;
/** The cart starts this far along the track and leaves just as far the other way. */
const CART_RANGE = 46;

/** How far track piece i (0 is the one at x = 32) has dropped in: 0 gone, 1 laid (may overshoot). */
export function trackPiece(i: number, time: number, searchEnd: number): number {
  const laid = easeBack(ramp(time, beat.layEach * i, beat.layFor), 1.6);
  const gone = ramp(time, searchEnd + beat.clearAt + beat.layEach * i, beat.layFor) ** 2;
  return laid * (1 - gone);
}

export function trackShadowOpacity(time: number, searchEnd: number): number {
  let sum = 0;
  for (let i = 0; i < TRACK_PIECES; i += 1) sum += Math.min(trackPiece(i, time, searchEnd), 1);
  return (0.8 * sum) / TRACK_PIECES;
}

/** The cart's x along the track (`cartX`): in from +46 with an overshoot, out towards -46. */
export function cartX(time: number, searchEnd: number): number {
  const leaving = ramp(time, searchEnd + beat.leaveAt, beat.leaveFor);
  if (leaving > 0) return -CART_RANGE * leaving * leaving;
  return CART_RANGE * (1 - easeBack(ramp(time, beat.arriveAt, beat.arriveFor), 0.9));
}

export function cartVisible(time: number, searchEnd: number): boolean {
  return time >= beat.arriveAt && ramp(time, searchEnd + beat.leaveAt, beat.leaveFor) < 1;
}

function cartMoving(time: number, searchEnd: number): boolean {
  const leaving = ramp(time, searchEnd + beat.leaveAt, beat.leaveFor);
  const arriving = time >= beat.arriveAt && time < beat.arriveAt + beat.arriveFor;
  return arriving || (leaving > 0 && leaving < 1);
}

/** The body's lift while the cart rolls. */
export function cartBob(time: number, searchEnd: number): number {
  if (!cartMoving(time, searchEnd)) return 0;
  return 0.18 * Math.abs(Math.sin((Math.PI * cartX(time, searchEnd)) / 8));
}

/** The body's rock: a settle on arrival, a jolt when the lid shuts, a lean as it sets off. */
export function cartRoll(time: number, searchEnd: number): number {
  let roll = 0;
  const arrived = time - 1.19;
  if (arrived > 0) roll += 0.05 * Math.exp(-6 * arrived) * Math.sin(15 * arrived);
  const shut = time - (searchEnd + 0.55);
  if (shut > 0) roll += 0.025 * Math.exp(-9 * shut) * Math.sin(24 * shut);
  return roll - 0.03 * Math.sin(Math.PI * ramp(time, searchEnd + beat.leaveAt, 0.35));
}

/** Wheel rotation for the cart at x: they roll along the track. */
export function wheelTurn(x: number): number {
  return -x / 2;
}

/** How open the lid is: 0 shut, 1 open (with an overshoot). */
export function lidOpen(time: number, searchEnd: number): number {
  const opening = easeBack(ramp(time, beat.lidOpenAt, beat.lidOpenFor), 1.2);
  const closing = ramp(time, searchEnd + beat.lidCloseAt, beat.lidCloseFor) ** 2;
  return opening * (1 - closing);
}

export function lidRoll(time: number, searchEnd: number): number {
  return -1.8 * lidOpen(time, searchEnd);
}

/** Fades the props out where the track ends on either side. */
export function trackEdgeFade(x: number): number {
  return smoothstep(-24, -16, x) * (1 - smoothstep(26, 34, x));
}

/** The found block's size: pops in after the search, shrinks away when put back. */
export function blockSize(time: number, searchEnd: number): number {
  const pop = easeBack(ramp(time, searchEnd + beat.iconAt, beat.iconFor), 1.7);
  const away = ramp(time, searchEnd + beat.putAwayAt, beat.putAwayFor) ** 2;
  return pop * (1 - away);
}

/** The block's turn about its vertical axis: one fast turn as it appears, then a sway. */
export function blockSpin(time: number, searchEnd: number): number {
  return 2 * Math.PI * (1 - ramp(time, searchEnd + beat.iconAt, 0.448)) + 0.2 * Math.sin(5 * time);
}
