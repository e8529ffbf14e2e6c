import { isCommandError } from "../service/failure";
import { hasText, type TextFunction } from "./text";

const REPAIR_FAILURE_PREFIX = "repair.failure.";

function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (typeof value === "object" && value !== null) {
    try {
      return JSON.stringify(value);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

function hasDetail(detail: unknown): boolean {
  return detail !== undefined && detail !== null && detail !== "";
}

// The text shown for a failure {code, detail}: "error.<code>" (or the code
// itself for a "repair.failure.*" code) with the detail as "{0}"; a code
// without a text, or anything that is not such a record, reads as
// "error.unknown" with the detail, the code or the value itself.
export function errorText(t: TextFunction, failure: unknown): string {
  if (!isCommandError(failure)) return t("error.unknown", asText(failure));
  const { code, detail } = failure;
  const key = code.startsWith(REPAIR_FAILURE_PREFIX) ? code : `error.${code}`;
  if (hasText(key)) return t(key, hasDetail(detail) ? asText(detail) : "");
  return t("error.unknown", hasDetail(detail) ? asText(detail) : code);
}
