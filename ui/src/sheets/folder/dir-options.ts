// The three ways to change the game folder and which of them a plan allows.

import type { DirectoryMode, DirectoryPlan } from "../../service/types";

export interface DirOption {
  mode: DirectoryMode;
  /** Text key of the title. */
  title: string;
  /** Text key of the one-line explanation. */
  hint: string;
  disabled: boolean;
}

export function dirOptions(plan: DirectoryPlan | null): DirOption[] {
  const sourceEmpty = plan?.sourceEmpty ?? false;
  const targetEmpty = plan?.targetEmpty ?? false;
  const targetHasGame = plan?.targetHasGame ?? false;
  return [
    {
      mode: "move",
      title: "dir.move",
      hint: sourceEmpty ? "dir.moveNoGame" : targetEmpty ? "dir.moveHint" : "dir.moveBlocked",
      disabled: sourceEmpty || !targetEmpty,
    },
    {
      mode: "useExisting",
      title: "dir.useExisting",
      hint: targetHasGame ? "dir.useExistingHint" : "dir.useExistingNone",
      disabled: !targetHasGame,
    },
    {
      mode: "redownload",
      title: "dir.redownload",
      hint: targetHasGame ? "dir.redownloadBlocked" : "dir.redownloadHint",
      disabled: targetHasGame,
    },
  ];
}

/** The option chosen when a plan arrives: the first one it allows ("move" before any plan). */
export function firstAllowed(plan: DirectoryPlan | null): DirectoryMode {
  if (!plan) return "move";
  return dirOptions(plan).find((option) => !option.disabled)?.mode ?? "move";
}
