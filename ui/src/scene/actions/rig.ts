// The joints an action poses. The shapes match three.js objects (rotation and
// position with x, y, z), so the avatar can hand its real player joints in,
// while tests pose plain records. Pitch is rotation x, yaw y and roll z.

export interface Triple {
  x: number;
  y: number;
  z: number;
}

export interface Joint {
  rotation: Triple;
  position: Triple;
}

/** A head-look override: the head turns towards `yaw` by `weight` (0 = no override). */
export interface HeadLook {
  yaw: number;
  weight: number;
}

export interface Rig {
  /** The whole player object. */
  figure: Joint;
  head: Joint;
  body: Joint;
  leftArm: Joint;
  rightArm: Joint;
  leftLeg: Joint;
  rightLeg: Joint;
  cape: Joint;
  leftWing: Joint;
  rightWing: Joint;
  look: HeadLook;
}

export type JointName = Exclude<keyof Rig, "look">;

export const jointNames: readonly JointName[] = [
  "figure",
  "head",
  "body",
  "leftArm",
  "rightArm",
  "leftLeg",
  "rightLeg",
  "cape",
  "leftWing",
  "rightWing",
];

/** The cape's rest lean, 10.8 degrees. */
export const CAPE_REST = 0.1885;
/** The elytra wings' rest pitch and roll, 15 degrees. */
export const WING_REST = 0.2617994;
/** How far the wings spread when open: 1 - 0.2^1.5. */
export const WING_SPREAD = 1 - Math.pow(0.2, 1.5);
/** Open wing pitch, mix(rest, 20 degrees, spread). */
export const WING_OPEN_PITCH = WING_REST + (0.34906584 - WING_REST) * WING_SPREAD;
/** Open wing roll, mix(rest, 90 degrees, spread). */
export const WING_OPEN_ROLL = WING_REST + (Math.PI / 2 - WING_REST) * WING_SPREAD;
/** Wings flexed for a jump: 40 degrees of pitch, 45 of roll. */
export const WING_FLEX_PITCH = 0.6981317;
export const WING_FLEX_ROLL = 0.7853982;

function joint(rx = 0, ry = 0, rz = 0): Joint {
  return { rotation: { x: rx, y: ry, z: rz }, position: { x: 0, y: 0, z: 0 } };
}

/** A plain rig in the rest pose: everything at zero except the cape's lean and the folded wings. */
export function createRig(): Rig {
  return {
    figure: joint(),
    head: joint(),
    body: joint(),
    leftArm: joint(),
    rightArm: joint(),
    leftLeg: joint(),
    rightLeg: joint(),
    cape: joint(CAPE_REST, Math.PI, 0),
    leftWing: joint(WING_REST, 0, WING_REST),
    rightWing: joint(WING_REST, 0, -WING_REST),
    look: { yaw: 0, weight: 0 },
  };
}

/** Tips the figure forward by `a` around its feet while the legs stay upright. */
export function bend(rig: Rig, a: number): void {
  rig.figure.rotation.x += a;
  rig.figure.position.y += -4 * (1 - Math.cos(a));
  rig.figure.position.z += 4 * Math.sin(a);
  rig.leftLeg.rotation.x -= a;
  rig.rightLeg.rotation.x -= a;
}

/** Sets the left wing and mirrors it onto the right one. */
export function setWings(rig: Rig, pitch: number, roll: number): void {
  rig.leftWing.rotation.x = pitch;
  rig.leftWing.rotation.z = roll;
  rig.rightWing.rotation.x = pitch;
  rig.rightWing.rotation.y = -rig.leftWing.rotation.y;
  rig.rightWing.rotation.z = -roll;
}

/** Sets both arms' pitch. */
export function setArmPitch(rig: Rig, pitch: number): void {
  rig.leftArm.rotation.x = pitch;
  rig.rightArm.rotation.x = pitch;
}

/** Sets the arm rolls as a mirrored pair: the right arm gets `-roll`, the left `roll`. */
export function setArmRoll(rig: Rig, roll: number): void {
  rig.rightArm.rotation.z = -roll;
  rig.leftArm.rotation.z = roll;
}
