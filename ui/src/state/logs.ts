// The launch log as the page keeps it: lines arrive in batches and only the
// newest 2000 stay.

import type { LogLine } from "../service/types";

export const LOG_LIMIT = 2000;
export const LOG_BATCH_MS = 100;

export function withLogBatch(logs: readonly LogLine[], batch: readonly LogLine[]): LogLine[] {
  const all = logs.concat(batch);
  return all.length > LOG_LIMIT ? all.slice(-LOG_LIMIT) : all;
}
