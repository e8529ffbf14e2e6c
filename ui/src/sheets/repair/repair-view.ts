// How the repair sheets read the repair state: labels, the running percent,
// the notes of a check report and where the side trips return to.

import type { CheckReport, RepairProgress } from "../../service/types";
import type { RepairRun, SheetName } from "../../state";
import { countText, formatBytes, formatCount, hasText, platformWord, type TextFunction } from "../../texts";

/** The text of a repair failure word; a word without its own text reads as the unknown failure. */
export function failureText(t: TextFunction, word: string): string {
  const key = `repair.failure.${word}`;
  return t(hasText(key) ? key : "repair.failure.unknown");
}

/** The state of one file in the problem list. */
export function fileStateText(t: TextFunction, state: string): string {
  return t(state === "ok" ? "repair.intact" : `repair.state.${state}`);
}

/** Files the repair would replace. */
export function troubleCount(report: CheckReport | null): number {
  return report ? report.missing + report.mismatched : 0;
}

export interface RunPercent {
  percent: number;
  /** The share counts bytes rather than files. */
  byBytes: boolean;
}

const BYTE_STAGES = new Set(["downloadingPackage", "repairing"]);

/** Bytes while downloading or repairing with a known byte total, else files, else 0. */
export function runPercent(progress: RepairProgress | null): RunPercent {
  if (progress && progress.totalBytes > 0 && BYTE_STAGES.has(progress.stage)) {
    return { percent: Math.round((progress.doneBytes / progress.totalBytes) * 100), byBytes: true };
  }
  if (progress && progress.totalFiles > 0) {
    return { percent: Math.round((progress.doneFiles / progress.totalFiles) * 100), byBytes: false };
  }
  return { percent: 0, byBytes: false };
}

export interface ResultNote {
  text: string;
  id?: string;
  tone?: "good" | "warn";
}

/** The notes under the counters of a check result, in their order. */
export function resultNotes(t: TextFunction, run: RepairRun, report: CheckReport): ResultNote[] {
  const notes: ResultNote[] = [];
  const trouble = troubleCount(report);
  if (run.notice === "filesChanged") notes.push({ text: t("repair.filesChangedNotice"), tone: "warn" });
  if (trouble === 0 && report.uncheckable === 0) notes.push({ text: t("repair.healthy"), id: "repHealthy", tone: "good" });
  if (trouble > 0) {
    const size = formatBytes(report.downloadBytes);
    notes.push({
      text: report.fullPackage
        ? t("repair.estimatePackage", size)
        : countText(t, "repair.estimate", report.downloadFiles, formatCount(report.downloadFiles), size),
    });
  }
  if (report.uncheckable > 0) notes.push({ text: countText(t, "repair.uncheckableNote", report.uncheckable, formatCount(report.uncheckable)), tone: "warn" });
  return notes;
}

const orUnknown = (value: string | null | undefined) => (value ? value : "?");

/** The time of day of an instant in the page language. */
export function timeOfDay(instant: number, language: string): string {
  return new Intl.DateTimeFormat(language.replace("_", "-"), { hour: "2-digit", minute: "2-digit", second: "2-digit" }).format(
    new Date(instant),
  );
}

/** The three small lines about the manifest, the install record and the time of the check. */
export function metaLines(t: TextFunction, report: CheckReport, language: string): string[] {
  const receipt = report.receipt;
  const record =
    receipt?.status === "present"
      ? t("repair.metaReceipt", orUnknown(receipt.version), orUnknown(receipt.channel))
      : receipt?.status === "none"
        ? t("repair.metaNoReceipt")
        : t("repair.metaInvalidReceipt");
  return [
    t("repair.metaManifest", orUnknown(report.version), orUnknown(report.channel), platformWord(report.platform), report.source),
    record,
    t("repair.metaTime", timeOfDay(report.checkedAt, language)),
  ];
}

/** The version change line of the confirmation, when the repair changes the installed version. */
export function versionChangeText(t: TextFunction, report: CheckReport): string | null {
  if (!report.changesVersion) return null;
  return t("repair.versionChange", orUnknown(report.receipt?.version), orUnknown(report.version));
}

/** Where the problem-file list goes back to. */
export function filesBackSheet(run: RepairRun): SheetName {
  return run.phase === "finished" ? "repair-done" : "repair-result";
}

/** Where the diagnostics go back to. */
export function diagBackSheet(run: RepairRun): SheetName {
  if (run.phase === "finished") return "repair-done";
  if (run.phase === "checkFailed") return "repair-start";
  return "repair-result";
}
