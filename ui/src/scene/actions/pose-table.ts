// The pose function of every looping pose action; "rummage" is driven by its
// play (RummageRun) instead.

import type { PoseActionName } from "./catalog";
import { cheerPose, dancePose, flyPose, type PoseFunction, runPose, sitPose, swimPose } from "./poses";
import { elytraPose, flauntPose } from "./routines";

export type LoopingPoseName = Exclude<PoseActionName, "rummage">;

export const poseActions: Readonly<Record<LoopingPoseName, PoseFunction>> = {
  run: runPose,
  swim: swimPose,
  fly: flyPose,
  dance: dancePose,
  cheer: cheerPose,
  sit: sitPose,
  flaunt: flauntPose,
  elytra: elytraPose,
};
