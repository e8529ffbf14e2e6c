// The sheets (dialogs) of the page and when one may be closed.

export const sheetNames = [
  "add",
  "ms",
  "update",
  "repair-start",
  "repair-result",
  "repair-run",
  "repair-done",
  "dir",
  "crash",
  "notice",
  "bind",
  "backdrop",
  "repair-files",
  "repair-diag",
  "repair-confirm",
] as const;

export type SheetName = (typeof sheetNames)[number];

/** How long "sheet-open" stays on the root after the sheet closed, for its leaving motion. */
export const SHEET_CLOSE_MS = 260;

export function isSheetName(name: string | null | undefined): name is SheetName {
  return typeof name === "string" && (sheetNames as readonly string[]).includes(name);
}

/** The preview flag `modal` as a start-up sheet: "updating" opens "update". */
export function previewSheet(modal: string | null): SheetName | null {
  if (modal === "updating") return "update";
  return isSheetName(modal) ? modal : null;
}
