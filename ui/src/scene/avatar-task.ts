// What the figure does for the launcher on its own: it rummages in a chest
// while the game is checked, downloaded and started, and runs while a
// launcher update downloads.

import type { DockState } from "../state/launchView";
import type { UpdateRun } from "../state/updateRun";

export type TaskAction = "rummage" | "run";
export type TaskOutcome = "found" | "empty";

const rummagingStates: readonly DockState[] = ["check", "download", "launch"];

/** The task action for a launch dock state and a launcher update phase, or null for none. */
export function avatarTask(launch: DockState, update: UpdateRun["phase"]): TaskAction | null {
  if (rummagingStates.includes(launch)) return "rummage";
  if (update === "downloading") return "run";
  return null;
}

/** How a rummage ends when its task is released: the game runs (found) or it does not (empty). */
export function taskOutcome(launch: DockState): TaskOutcome {
  return launch === "run" ? "found" : "empty";
}
