// The game-folder change as the page shows it.

import type { DirectoryEvent } from "../service/types";

export type DirectoryRun =
  | { phase: "idle" }
  | { phase: "moving"; label: string; percent: number | null }
  | { phase: "failed"; message: string };

export const idleDirectory: DirectoryRun = { phase: "idle" };

type ProgressEvent = Extract<DirectoryEvent, { type: "progress" }>;
type FinishedEvent = Extract<DirectoryEvent, { type: "finished" }>;

/** The moving record of a progress event; only copying with a known total has a share. */
export function directoryProgress(event: ProgressEvent): Extract<DirectoryRun, { phase: "moving" }> {
  const percent = event.stage === "copying" && event.total > 0 ? Math.round((event.done / event.total) * 100) : null;
  return { phase: "moving", label: `dir.stage.${event.stage}`, percent };
}

/** The toast of a finished change: the kept old folder when its clean-up failed, else done. */
export function directoryDoneToast(event: FinishedEvent): { key: string; args: string[] } {
  const { cleanupFailed, oldRootKept } = event.result;
  return cleanupFailed && oldRootKept ? { key: "dir.oldKept", args: [oldRootKept] } : { key: "dir.done", args: [] };
}
