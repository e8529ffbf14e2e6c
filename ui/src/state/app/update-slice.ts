// The launcher's update: the checks (at start-up, on a channel change, on
// request and when the account changes on the beta channel), the offer of its
// sheet, the player's "later", the download run and the changelog.

import type { Config, EventHandlers, UpdateInfo } from "../../service/types";
import { currentAccount } from "../accounts";
import { createGeneration } from "../generation";
import { longJobRuns } from "../longJob";
import { errorText } from "../texts";
import { updateAfterEvent } from "../updateRun";
import type { OperationsOf, SliceContext } from "./types";

export interface UpdateSlice {
  operations: OperationsOf<"setLauncherChannel" | "checkLauncherUpdate" | "startUpdate" | "reloadChangelog">;
  handlers: Pick<EventHandlers, "update">;
  startupCheck(): void;
  /** "Later" on an optional update holds for the rest of the run; the back end keeps it across page starts. */
  putOff(): void;
  /** On the beta channel the offer depends on the account: it is checked anew. */
  recheckForAccount(): void;
}

export function createUpdateSlice(ctx: SliceContext, adoptSetting: (patch: Partial<Config>) => void): UpdateSlice {
  const { commit, data, service, t } = ctx;
  const generation = createGeneration();
  // The player said "later" to an optional update in this run (the back end keeps it across page starts).
  let later = ctx.deps.boot.updateLater;

  /**
   * Applies a check's reply as the start-up check does: an update opens its sheet when none is open,
   * unless the player put an optional one off earlier in this run.
   */
  function offer(info: UpdateInfo | null): void {
    commit({ update: info });
    if (info && data().sheet === null && !ctx.flags.still && (info.required || !later)) commit({ sheet: "update" });
  }

  /** A check whose reply is offered unless a later check began meanwhile. */
  function checkAndOffer(current: number, failed: (failure: unknown) => void): void {
    service
      .checkUpdate()
      .then((info) => {
        if (generation.isCurrent(current)) offer(info);
      })
      .catch(failed);
  }

  async function checkInGeneration(current: number): Promise<void> {
    const info = await service.checkUpdate();
    if (!generation.isCurrent(current)) return;
    commit({ update: info });
    if (info) {
      if (data().sheet === null) commit({ sheet: "update" });
    } else {
      ctx.toast(t()("update.noChannelUpdate"));
    }
  }

  return {
    operations: {
      async setLauncherChannel(channel) {
        const current = generation.raise();
        const stored = await service.setLauncherChannel(channel);
        adoptSetting({ launcherChannel: stored });
        commit({ update: null });
        await checkInGeneration(current);
      },
      async checkLauncherUpdate() {
        const current = generation.raise();
        commit({ update: null });
        await checkInGeneration(current);
      },
      startUpdate() {
        commit({ updateRun: { phase: "downloading", percent: 0 } });
        service.startUpdate().catch((failure) => commit({ updateRun: { phase: "failed", message: errorText(t(), failure) } }));
      },
      async reloadChangelog() {
        commit({ changelog: { status: "loading" } });
        try {
          const entries: unknown = await service.changelog();
          // A reply that is not a list of entries counts as a failed fetch.
          commit({ changelog: Array.isArray(entries) ? { status: "ready", entries } : { status: "failed" } });
        } catch {
          commit({ changelog: { status: "failed" } });
        }
      },
    },
    handlers: {
      update(event) {
        commit({ updateRun: updateAfterEvent(event, t()) });
      },
    },
    startupCheck() {
      checkAndOffer(generation.current(), () => {});
    },
    putOff() {
      const now = data();
      if (now.sheet !== "update" || !now.update || now.update.required || later) return;
      later = true;
      service.updateLater().catch(() => {});
    },
    recheckForAccount() {
      if (!ctx.started() || data().config.launcherChannel !== "beta") return;
      const current = generation.raise();
      commit({ update: null });
      const now = data();
      if (now.sheet === "update" && !longJobRuns(now.repair, now.directory, now.updateRun)) commit({ sheet: null });
      checkAndOffer(current, (failure) => {
        if (generation.isCurrent(current) && currentAccount(data().accounts) !== null) ctx.showError(failure);
      });
    },
  };
}
