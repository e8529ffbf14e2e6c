// Whether a long job runs: its sheet stays open until the job ends.

import type { DirectoryRun } from "./directoryRun";
import type { RepairRun } from "./repairRun";
import type { UpdateRun } from "./updateRun";

export function longJobRuns(repair: RepairRun, directory: DirectoryRun, update: UpdateRun): boolean {
  return (
    repair.phase === "repairing" ||
    directory.phase === "moving" ||
    update.phase === "downloading" ||
    update.phase === "verifying" ||
    update.phase === "restarting"
  );
}
