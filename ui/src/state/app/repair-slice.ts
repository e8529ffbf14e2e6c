// The check and repair of the game files: their runs, the cancel and their events.

import type { EventHandlers } from "../../service/types";
import { failureCode } from "../../service/failure";
import { idleRepair, refusedRepairResult, repairAfterEvent } from "../repairRun";
import type { AppData, OperationsOf, SliceContext } from "./types";

export interface RepairSlice {
  operations: OperationsOf<"startCheck" | "startRepair" | "cancelRepair">;
  handlers: Pick<EventHandlers, "repair">;
  /** Starts a check, with `patch` applied in the same change. */
  check(patch?: Partial<AppData>): void;
}

export function createRepairSlice(ctx: SliceContext): RepairSlice {
  const { commit, data, service } = ctx;

  function check(patch: Partial<AppData> = {}): void {
    commit({ repair: { ...idleRepair, phase: "checking" }, ...patch });
    service.startCheck().catch(() => commit({ repair: { ...idleRepair, phase: "checkFailed", failure: "busy" } }));
  }

  return {
    check,
    operations: {
      startCheck() {
        check({ sheet: "repair-start" });
      },
      startRepair() {
        commit({
          repair: { ...data().repair, phase: "repairing", progress: null, result: null, notice: null, cancelling: false },
          sheet: "repair-run",
        });
        service.startRepair().catch((failure) =>
          commit({
            repair: { ...data().repair, phase: "finished", result: refusedRepairResult(failureCode(failure)), cancelling: false },
            sheet: "repair-done",
          }),
        );
      },
      cancelRepair() {
        commit({ repair: { ...data().repair, cancelling: true } });
        service.cancelRepair().catch(ctx.showError);
      },
    },
    handlers: {
      repair(event) {
        const now = data();
        const step = repairAfterEvent(now.repair, now.sheet, event);
        commit({ repair: step.repair, sheet: step.sheet });
      },
    },
  };
}
