// The check and repair of the game files: the page's record of the job and
// how each repair event changes it and the open sheet.

import { repairResult } from "../service/repair-result";
import type { CheckReport, RepairEvent, RepairProgress, RepairResult } from "../service/types";
import type { SheetName } from "./sheets";

export type RepairPhase = "ready" | "checking" | "checked" | "checkFailed" | "repairing" | "finished";
export type RepairNotice = "cancelled" | "expired" | "filesChanged";

export interface RepairRun {
  phase: RepairPhase;
  notice: RepairNotice | null;
  scanDone: number;
  scanTotal: number;
  failure: string | null;
  check: CheckReport | null;
  progress: RepairProgress | null;
  result: RepairResult | null;
  cancelling: boolean;
}

export const idleRepair: RepairRun = {
  phase: "ready",
  notice: null,
  scanDone: 0,
  scanTotal: 0,
  failure: null,
  check: null,
  progress: null,
  result: null,
  cancelling: false,
};

const failurePrefix = "repair.failure.";

/** The result shown when `start_repair` itself is refused. */
export function refusedRepairResult(code: unknown): RepairResult {
  const failure = typeof code === "string" && code.startsWith(failurePrefix) ? code.slice(failurePrefix.length) : "unknown";
  return repairResult({ outcome: "failed", failure });
}

export interface RepairStep {
  repair: RepairRun;
  sheet: SheetName | null;
}

/** The record and the open sheet after one repair event. */
export function repairAfterEvent(run: RepairRun, sheet: SheetName | null, event: RepairEvent): RepairStep {
  switch (event.type) {
    case "scanning":
      return { repair: { ...run, scanDone: event.done, scanTotal: event.total }, sheet };
    case "checked":
      return {
        repair: { ...run, phase: "checked", check: event.result, failure: null, cancelling: false },
        sheet: sheet === "repair-start" ? "repair-result" : sheet,
      };
    case "checkFailed":
      return { repair: { ...run, phase: "checkFailed", failure: event.failure, cancelling: false }, sheet };
    case "checkCancelled":
      return { repair: { ...run, phase: "ready", notice: "cancelled", cancelling: false }, sheet };
    case "progress":
      return { repair: { ...run, progress: event.progress }, sheet };
    case "finished":
      return repairFinished(run, event.result);
  }
}

function repairFinished(run: RepairRun, result: RepairResult): RepairStep {
  if (result.outcome === "planChanged") {
    if (result.planChange === "files" && result.latest) {
      return {
        repair: { ...run, phase: "checked", check: result.latest, notice: "filesChanged", cancelling: false },
        sheet: "repair-result",
      };
    }
    return { repair: { ...idleRepair, notice: "expired" }, sheet: "repair-start" };
  }
  return {
    repair: { ...run, phase: "finished", result, check: result.latest ?? run.check, cancelling: false },
    sheet: "repair-done",
  };
}
