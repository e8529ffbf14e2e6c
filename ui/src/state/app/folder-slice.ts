// The game folder's change: the plan (picked or typed), the move or switch it
// leads to, and that run's events.

import type { DirectoryPlan, EventHandlers } from "../../service/types";
import { directoryDoneToast, directoryProgress, idleDirectory } from "../directoryRun";
import { idleRepair } from "../repairRun";
import { errorText } from "../texts";
import type { OperationsOf, SliceContext } from "./types";

export interface FolderSlice {
  operations: OperationsOf<"planDirectory" | "pickDirectory" | "applyDirectory">;
  handlers: Pick<EventHandlers, "directory">;
}

export function createFolderSlice(ctx: SliceContext): FolderSlice {
  const { commit, data, service, t } = ctx;

  function acceptPlan(plan: DirectoryPlan): void {
    if (plan.problem) {
      ctx.toast(t()(`dir.problem.${plan.problem}`), "error");
      return;
    }
    commit({ directoryPlan: plan, directory: idleDirectory, sheet: "dir" });
  }

  const failed = (failure: unknown) => commit({ directory: { phase: "failed", message: errorText(t(), failure) } });

  async function planDirectory(target: string | null): Promise<void> {
    try {
      acceptPlan(await service.planDirectory(target));
    } catch (failure) {
      ctx.showError(failure);
    }
  }

  return {
    operations: {
      planDirectory,
      async pickDirectory() {
        let chosen: string | null;
        try {
          chosen = await service.pickDirectory();
        } catch (failure) {
          ctx.showError(failure);
          return;
        }
        if (chosen !== null) await planDirectory(chosen);
      },
      applyDirectory(mode) {
        const plan = data().directoryPlan;
        if (!plan) return;
        commit({ directory: { phase: "moving", label: "dir.stage.preparing", percent: null } });
        service.applyDirectory(mode, plan.target).catch(failed);
      },
    },
    handlers: {
      directory(event) {
        switch (event.type) {
          case "progress":
            commit({ directory: directoryProgress(event) });
            return;
          case "finished": {
            commit({
              directory: idleDirectory,
              gameRoot: event.gameRoot,
              repair: idleRepair,
              sheet: data().sheet === "dir" ? null : data().sheet,
            });
            const done = directoryDoneToast(event);
            ctx.toast(t()(done.key, ...done.args));
            return;
          }
          case "failed":
            failed(event);
            return;
        }
      },
    },
  };
}
