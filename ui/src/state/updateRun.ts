// The launcher update's download as the page shows it.

import type { UpdateEvent } from "../service/types";
import { errorText, type TextFunction } from "./texts";

export type UpdateRun =
  | { phase: "idle" }
  | { phase: "downloading"; percent: number }
  | { phase: "verifying" }
  | { phase: "restarting" }
  | { phase: "failed"; message: string };

export const idleUpdate: UpdateRun = { phase: "idle" };

export function updateAfterEvent(event: UpdateEvent, t: TextFunction): UpdateRun {
  switch (event.type) {
    case "progress":
      return { phase: "downloading", percent: event.percent };
    case "verifying":
      return { phase: "verifying" };
    case "restarting":
      return { phase: "restarting" };
    case "failed":
      return { phase: "failed", message: errorText(t, { code: event.code, detail: event.detail ?? null }) };
    case "cancelled":
      return idleUpdate;
  }
}
