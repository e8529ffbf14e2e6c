// The settings: a change shows at once and is saved after a short quiet time;
// the channel of the game files and a reset are stored by the back end first.
// The low-spec suggestion follows from a slow frame rate here too.

import { readItem, storageKeys, writeItem } from "../storage";
import { themeNames } from "../themes";
import { idleRepair } from "../repairRun";
import type { Config } from "../../service/types";
import type { OperationsOf, SliceContext } from "./types";

export const SETTINGS_SAVE_MS = 300;

export interface SettingsSlice {
  operations: OperationsOf<"patchConfig" | "setLanguage" | "changeTint" | "setAction" | "setGameChannel" | "resetSettings">;
  /** A setting the back end already stored: changed here without a save. */
  adoptSetting(patch: Partial<Config>): void;
  /** Watches the frame rate once and suggests low-spec mode when it is low. */
  startProbe(): void;
  dispose(): void;
}

export function createSettingsSlice(ctx: SliceContext): SettingsSlice {
  const { commit, data, deps, service, timers, t } = ctx;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let stopProbe: (() => void) | null = null;

  function patchConfig(patch: Partial<Config>): void {
    commit({ config: { ...data().config, ...patch } });
    timers.clear(saveTimer);
    saveTimer = timers.timeout(() => {
      saveTimer = null;
      service.saveConfig(data().config).catch(ctx.showError);
    }, SETTINGS_SAVE_MS);
  }

  function cancelPendingSave(): void {
    timers.clear(saveTimer);
    saveTimer = null;
  }

  function adoptSetting(patch: Partial<Config>): void {
    commit({ config: { ...data().config, ...patch } });
  }

  return {
    adoptSetting,
    operations: {
      patchConfig,
      setLanguage(language) {
        patchConfig({ language });
      },
      changeTint(tint, x, y) {
        const themeId = (themeNames as readonly string[]).indexOf(tint);
        if (themeId < 0) return;
        const apply = () => patchConfig({ themeId });
        if (ctx.still) apply();
        else deps.look.pixelSwap(tint, x, y, apply);
      },
      setAction(action) {
        patchConfig({ avatarAction: action });
      },
      async setGameChannel(channel) {
        const stored = await service.setGameChannel(channel);
        adoptSetting({ gameChannel: stored });
        commit({ repair: idleRepair });
      },
      async resetSettings() {
        cancelPendingSave();
        try {
          commit({ config: await service.resetSettings() });
          ctx.toast(t()("game.settingsReset"));
        } catch (failure) {
          ctx.showError(failure);
        }
      },
    },
    startProbe() {
      if (ctx.flags.still || readItem(deps.storage, storageKeys.lowSpecSuggested) === "1") return;
      stopProbe = deps.look.fpsProbe((fps) => {
        if (data().config.lowSpec) return;
        writeItem(deps.storage, storageKeys.lowSpecSuggested, "1");
        ctx.toast(t()("lowspec.suggest", fps));
      });
    },
    dispose() {
      stopProbe?.();
    },
  };
}
