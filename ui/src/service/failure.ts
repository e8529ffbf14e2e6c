// Reading the failure records that commands reject with and failed events carry.

import type { CommandError } from "./types";

/** Whether a value is a failure record: an object with a string `code`. */
export function isCommandError(value: unknown): value is CommandError {
  return typeof value === "object" && value !== null && typeof (value as { code?: unknown }).code === "string";
}

/** The code of a failure record, or null for anything else. */
export function failureCode(failure: unknown): string | null {
  return isCommandError(failure) ? failure.code : null;
}
