import { describe, expect, it } from "vitest";
import { avatarTask, taskOutcome } from "./avatar-task";
import type { DockState } from "../state/launchView";
import type { UpdateRun } from "../state/updateRun";

describe("avatarTask", () => {
  const cases: Array<[DockState, UpdateRun["phase"], string | null, string]> = [
    ["idle", "idle", null, "empty"],
    ["check", "idle", "rummage", "empty"],
    ["download", "downloading", "rummage", "empty"],
    ["launch", "idle", "rummage", "empty"],
    ["run", "idle", null, "found"],
    ["run", "downloading", "run", "found"],
    ["idle", "downloading", "run", "empty"],
    ["idle", "verifying", null, "empty"],
    ["idle", "failed", null, "empty"],
  ];
  it.each(cases)("dock %s, update %s -> %s (%s)", (dock, update, task, outcome) => {
    expect(avatarTask(dock, update)).toBe(task);
    expect(taskOutcome(dock)).toBe(outcome);
  });
});
