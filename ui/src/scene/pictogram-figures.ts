// The stick figures of the action picker, on a 24 x 24 grid: a 6 x 6 head, a
// body and 3.3 x 8.5 limbs that turn about their top end (degrees, 0 = hanging
// straight down, negative = turning counter-clockwise on screen).

import type { ActionName } from "./actions";

export const LIMB_WIDTH = 3.3;
export const LIMB_LENGTH = 8.5;
export const HEAD_SIZE = 6;

export type PictogramExtra = "note" | "chest" | "sword" | "waves" | "wing" | "cape" | "sparkle" | "wings";

/** Seen from the front; "right" is the figure's right arm or leg, drawn on the viewer's right. */
export interface FrontFigure {
  view: "front";
  dx: number;
  dy: number;
  leftArm: number;
  rightArm: number;
  leftLeg: number;
  rightLeg: number;
}

/** Seen from the side, facing right; the far limbs are drawn faintly behind the body. */
export interface SideFigure {
  view: "side";
  hip: { x: number; y: number };
  lean: number;
  arm: number;
  leg: number;
  farArm: number;
  farLeg: number;
  /** How far the head sits forward of the body line. */
  headForward: number;
}

export interface Pictogram {
  figure: FrontFigure | SideFigure;
  extras: readonly PictogramExtra[];
}

function front(parts: Partial<Omit<FrontFigure, "view">> = {}): FrontFigure {
  return { view: "front", dx: 0, dy: 0, leftArm: 0, rightArm: 0, leftLeg: 0, rightLeg: 0, ...parts };
}

function side(
  hip: { x: number; y: number },
  lean: number,
  arm: number,
  leg: number,
  far: { arm?: number; leg?: number; headForward?: number } = {},
): SideFigure {
  return {
    view: "side",
    hip,
    lean,
    arm,
    leg,
    farArm: far.arm ?? -arm,
    farLeg: far.leg ?? -leg,
    headForward: far.headForward ?? 0,
  };
}

export const pictograms: Readonly<Record<ActionName, Pictogram>> = {
  idle: { figure: front(), extras: [] },
  walk: { figure: side({ x: 12, y: 15 }, 0, -28, 26), extras: [] },
  run: { figure: side({ x: 11, y: 15.4 }, 14, -50, 46), extras: [] },
  wave: { figure: front({ dx: -2, rightArm: -142 }), extras: [] },
  cheer: { figure: front({ dy: -2, rightArm: -148, leftArm: 148 }), extras: [] },
  dance: { figure: front({ dy: -1, rightLeg: -24, leftArm: 40, rightArm: -140 }), extras: ["note"] },
  crouch: { figure: side({ x: 9, y: 15.5 }, 32, -30, -7, { arm: -8, leg: 7, headForward: 1.2 }), extras: [] },
  sit: { figure: side({ x: 8, y: 20 }, -4, -62, -90, { arm: -56, leg: -84 }), extras: [] },
  rummage: { figure: side({ x: 6.6, y: 15 }, 58, -28, 0, { arm: -8, leg: 0, headForward: 0.8 }), extras: ["chest"] },
  hit: { figure: side({ x: 8.2, y: 15 }, 0, -98, 20, { arm: 32, leg: -20 }), extras: ["sword"] },
  swim: { figure: side({ x: 8.2, y: 10.4 }, 82, -38, 72, { arm: 38, leg: 92, headForward: 2.2 }), extras: ["waves"] },
  fly: { figure: side({ x: 7.6, y: 17 }, 58, 44, 62, { arm: -22, leg: 50, headForward: 1.6 }), extras: ["wing"] },
  flaunt: { figure: front({ leftArm: 30, rightArm: -140 }), extras: ["cape", "sparkle"] },
  elytra: { figure: front(), extras: ["wings"] },
};

export interface Point {
  x: number;
  y: number;
}

/** Turns the offset (dx, dy) by `degrees` clockwise on screen (y grows downwards). */
export function turn(dx: number, dy: number, degrees: number): Point {
  const r = (degrees * Math.PI) / 180;
  return { x: dx * Math.cos(r) - dy * Math.sin(r), y: dx * Math.sin(r) + dy * Math.cos(r) };
}

/** The far end of a limb hanging from `top` at `degrees`. */
export function limbEnd(top: Point, degrees: number, length = LIMB_LENGTH): Point {
  const end = turn(0, length, degrees);
  return { x: top.x + end.x, y: top.y + end.y };
}

const BODY_LENGTH = 7;

/** Shoulder and head centre of a side figure. */
export function sideJoints(figure: SideFigure): { shoulder: Point; head: Point } {
  const up = turn(0, -(BODY_LENGTH - 0.4), figure.lean);
  const neck = turn(0, -(BODY_LENGTH + HEAD_SIZE / 2 + 0.2), figure.lean);
  return {
    shoulder: { x: figure.hip.x + up.x, y: figure.hip.y + up.y },
    head: { x: figure.hip.x + neck.x + figure.headForward, y: figure.hip.y + neck.y },
  };
}

export { BODY_LENGTH };
