// A repair's result record with nothing done, changed by `patch`: the one base
// for the result the page shows when a repair is refused and for every sample.

import type { RepairResult } from "./types";

export function repairResult(patch: Partial<RepairResult> = {}): RepairResult {
  return {
    outcome: "success",
    planChange: null,
    failure: null,
    repaired: 0,
    skipped: 0,
    notAttempted: 0,
    receiptDeferred: false,
    latest: null,
    requiredBytes: 0,
    availableBytes: 0,
    ...patch,
  };
}
