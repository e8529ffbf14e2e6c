// The servers page's rules: the signal level of a latency, the answer a failed
// ping stands for, and the name an added server gets.

import type { ServerStatus } from "../../service/types";

/** Bars lit for a latency in milliseconds: 0 (unknown) to 5. */
export function signalLevel(latencyMs: number | null): number {
  if (latencyMs === null) return 0;
  if (latencyMs < 150) return 5;
  if (latencyMs < 300) return 4;
  if (latencyMs < 600) return 3;
  if (latencyMs < 1000) return 2;
  return 1;
}

/** Heights of the five signal bars, in pixels. */
export const SIGNAL_BARS = [4, 6, 8, 11, 14] as const;

/** How long a remove button stays armed for its second click. */
export const REMOVE_ARM_MS = 3200;

export const OFFLINE_STATUS: ServerStatus = {
  online: false,
  latencyMs: null,
  players: null,
  max: null,
  version: "",
  motd: "",
  favicon: null,
};

/** The trimmed name, or the trimmed address when no name was typed. */
export function nameToAdd(name: string, address: string): string {
  return name.trim() || address.trim();
}
