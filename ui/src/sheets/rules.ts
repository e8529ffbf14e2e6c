// The small decisions the account, link, crash, notice and backdrop sheets
// make, kept apart from the drawing so they can be checked directly.

import type { Crash, CrashCause } from "../service/types";
import type { IconName } from "../look/icons";

// ---------------------------------------------------------------- offline accounts

const OFFLINE_NAME = /^[A-Za-z0-9_]{3,16}$/;
export const OFFLINE_NAME_MAX = 16;

/** The trimmed name when it can name an offline account, else null. */
export function offlineName(typed: string): string | null {
  const name = typed.trim();
  return OFFLINE_NAME.test(name) ? name : null;
}

// ---------------------------------------------------------------- link codes

export const LINK_CODE_MAX = 20;
const LINK_CODE_LENGTH = 12;

/** Whether a typed link code holds exactly 12 ASCII letters and digits, ignoring everything else. */
export function linkCodeComplete(typed: string): boolean {
  return typed.replace(/[^A-Za-z0-9]/g, "").length === LINK_CODE_LENGTH;
}

// ---------------------------------------------------------------- crashes

export interface CrashLook {
  cause: CrashCause;
  title: string;
  body: string;
  icon: IconName;
}

const crashLooks: Record<CrashCause, CrashLook> = {
  memoryTooHigh: { cause: "memoryTooHigh", title: "crash.memoryTooHigh", body: "crash.memoryTooHighBody", icon: "cpu" },
  outOfMemory: { cause: "outOfMemory", title: "crash.outOfMemory", body: "crash.outOfMemoryBody", icon: "cpu" },
  graphics: { cause: "graphics", title: "crash.graphics", body: "crash.graphicsBody", icon: "monitor" },
  corruptFiles: { cause: "corruptFiles", title: "crash.corruptFiles", body: "crash.corruptFilesBody", icon: "shield" },
  javaBroken: { cause: "javaBroken", title: "crash.javaBroken", body: "crash.javaBrokenBody", icon: "wrench" },
  unknown: { cause: "unknown", title: "crash.unknown", body: "crash.unknownBody", icon: "warning" },
};

/** The title, body and icon of a crash's cause; a missing or other cause reads as unknown. */
export function crashLook(crash: Pick<Crash, "cause"> | null | undefined): CrashLook {
  const cause = crash?.cause;
  return typeof cause === "string" && Object.hasOwn(crashLooks, cause) ? crashLooks[cause] : crashLooks.unknown;
}

/** The seconds the crashed game ran, as the sheet reads them: rounded, at least 1. */
export function crashSeconds(seconds: number): number {
  return Number.isFinite(seconds) ? Math.max(1, Math.round(seconds)) : 1;
}

export const FALLBACK_RECOMMENDED_GB = 2;
const MOST_MEMORY_GB = 8;

export type CrashFix = { kind: "memory"; gb: number } | { kind: "repair" };

/** The fix the crash sheet offers for a cause, with the setting `memoryGb` and the machine's recommendation. */
export function crashFix(cause: CrashCause, memoryGb: number, recommendedGb: number | null | undefined): CrashFix | null {
  const recommended = typeof recommendedGb === "number" && Number.isFinite(recommendedGb) ? recommendedGb : FALLBACK_RECOMMENDED_GB;
  if (cause === "memoryTooHigh" && memoryGb > recommended) return { kind: "memory", gb: recommended };
  if (cause === "outOfMemory" && memoryGb < MOST_MEMORY_GB) {
    return { kind: "memory", gb: Math.min(MOST_MEMORY_GB, Math.max(memoryGb + 1, recommended)) };
  }
  if (cause === "corruptFiles" || cause === "javaBroken") return { kind: "repair" };
  return null;
}

/** What "copy details" puts on the clipboard: the cause's title, the detail and the report, those present. */
export function crashDetails(title: string, crash: Pick<Crash, "detail" | "report">): string {
  return [title, crash.detail, crash.report].filter((line): line is string => typeof line === "string" && line !== "").join("\n");
}

// ---------------------------------------------------------------- announcements

/** An image block's width in percent: its `width` clamped to 25-100, 100 when it is no number. */
export function noticeImageWidth(width: unknown): number {
  if (typeof width !== "number" || !Number.isFinite(width)) return 100;
  return Math.min(100, Math.max(25, width));
}

// ---------------------------------------------------------------- the backdrop's foot point

/** A pointer position as a fraction of the placer's size, each side clamped to 0.05-0.95. */
export function footFraction(offset: number, size: number): number {
  const fraction = size > 0 ? offset / size : 0.5;
  return Math.min(0.95, Math.max(0.05, Number.isFinite(fraction) ? fraction : 0.5));
}
