// The avatar's actions: the library animations it sets up, the pose functions
// of the other actions, and the rummage play with its yard of props.

export {
  actionNames,
  isActionName,
  isLibraryAction,
  isPoseAction,
  libraryActions,
  type ActionName,
  type LibraryAction,
  type LibraryActionName,
  type PoseActionName,
} from "./catalog";
export { clamp, easeBack, mix, ramp, smooth, smoothstep } from "./math";
export {
  bend,
  CAPE_REST,
  createRig,
  jointNames,
  WING_FLEX_PITCH,
  WING_FLEX_ROLL,
  WING_OPEN_PITCH,
  WING_OPEN_ROLL,
  WING_REST,
  type HeadLook,
  type Joint,
  type JointName,
  type Rig,
  type Triple,
} from "./rig";
export { poseActions, type LoopingPoseName } from "./pose-table";
export type { PoseContext, PoseFunction } from "./poses";
export { ELYTRA_LENGTH, elytraPhase, elytraSchedule, FLAUNT_LENGTH, flauntPhase } from "./routines";
export { rummageTiming, STILL_RUMMAGE_TIME, YARD_FADE } from "./rummage-timing";
export { RummageRun, type RummageCue, type RummageOutcome, type RummagePhase } from "./rummage-run";
export { bendWeight, rummageHead, rummagePose } from "./rummage-pose";
export { cartX } from "./rummage-props";
export { yardNeedsPlacing, yardWeightStep } from "./yard-weight";
export type { RummageYard, RummageYardOptions } from "./yard-api";
export { rummageYard } from "./yard";
