// The packs page's rules: display names, formatted pack texts, the use
// button's state and the look cache's key.

import { formattingColors } from "../../controls";
import type { PackEntry } from "../../service/types";

/** A folder pack's id, or a file pack's id without its final ".zip" (any case). */
export function packDisplayName(pack: Pick<PackEntry, "id" | "folder">): string {
  if (!pack.folder && pack.id.toLowerCase().endsWith(".zip")) return pack.id.slice(0, -4);
  return pack.id;
}

/** Every "§" and the character after it removed. */
export function stripCodes(text: string): string {
  return text.replace(/§[\s\S]?/gu, "");
}

export interface PackRun {
  text: string;
  color?: string;
  bold?: boolean;
  italic?: boolean;
}

/** Runs of a pack text: colour codes clear bold and italic, "l" bolds, "o" italics, "r" resets. */
export function packTextRuns(text: string): PackRun[] {
  const chars = Array.from(text);
  const runs: PackRun[] = [];
  let style: Omit<PackRun, "text"> = {};
  let current = "";
  const flush = () => {
    if (current) runs.push({ text: current, ...style });
    current = "";
  };
  for (let at = 0; at < chars.length; at += 1) {
    if (chars[at] === "§" && at + 1 < chars.length) {
      flush();
      const code = chars[at + 1].toLowerCase();
      at += 1;
      const color = formattingColors[code];
      if (color) style = { color };
      else if (code === "l") style = { ...style, bold: true };
      else if (code === "o") style = { ...style, italic: true };
      else if (code === "r") style = {};
      continue;
    }
    current += chars[at];
  }
  flush();
  return runs;
}

export type UseState = "current" | "use" | "useNone";

/** "current" when the selection is exactly what the game uses. */
export function useButtonState(selected: string | null, packs: readonly PackEntry[]): UseState {
  const enabled = packs.filter((pack) => pack.enabled !== null);
  if (selected === null) return enabled.length === 0 ? "current" : "useNone";
  return enabled.length === 1 && enabled[0].id === selected ? "current" : "use";
}

/** The look cache key: "id|bytes" for a pack, "" for the game's own look. */
export function lookKey(pack: Pick<PackEntry, "id" | "bytes"> | null): string {
  return pack ? `${pack.id}|${pack.bytes}` : "";
}

/** Pack format 1 is the one the game understands fully. */
export function isNewerFormat(pack: Pick<PackEntry, "format">): boolean {
  return pack.format !== null && pack.format !== 1;
}
