// The launch: its start (or what stands in its way), its cancel, its events,
// and the game's log lines gathered into batches.

import type { EventHandlers, LogLine } from "../../service/types";
import { failureCode } from "../../service/failure";
import { currentAccount } from "../accounts";
import { STARTING_EVENT } from "../launchView";
import { LOG_BATCH_MS, withLogBatch } from "../logs";
import type { OperationsOf, SliceContext } from "./types";

export interface LaunchSlice {
  operations: OperationsOf<"startLaunch" | "cancelLaunch">;
  handlers: Pick<EventHandlers, "launch">;
}

export function createLaunchSlice(ctx: SliceContext): LaunchSlice {
  const { commit, data, service, timers, t } = ctx;
  let pendingLogs: LogLine[] = [];
  let logTimer: ReturnType<typeof setTimeout> | null = null;

  function queueLog(line: LogLine): void {
    pendingLogs.push(line);
    if (logTimer !== null) return;
    logTimer = timers.timeout(() => {
      logTimer = null;
      const batch = pendingLogs;
      pendingLogs = [];
      commit({ logs: withLogBatch(data().logs, batch) });
    }, LOG_BATCH_MS);
  }

  return {
    operations: {
      startLaunch(server) {
        if (ctx.value().launch.state !== "idle") return;
        if (currentAccount(data().accounts) === null) {
          commit({ sheet: "add" });
          return;
        }
        if (data().update?.required) {
          ctx.toast(t()("error.launch.required"), "error");
          commit({ sheet: "update" });
          return;
        }
        pendingLogs = [];
        timers.clear(logTimer);
        logTimer = null;
        commit({ logs: [], launchEvent: STARTING_EVENT });
        service.startLaunch(server ?? null).catch((failure) => {
          commit({ launchEvent: null });
          if (failureCode(failure) !== "launch.cancelled") ctx.showError(failure);
        });
      },
      cancelLaunch() {
        service.cancelLaunch().catch(ctx.showError);
      },
    },
    handlers: {
      launch(event) {
        if (event.type === "log") queueLog({ cls: event.cls, text: event.text });
        else if (event.type === "failed" && event.code === "launch.cancelled") commit({ launchEvent: null });
        else commit({ launchEvent: event });
      },
    },
  };
}
