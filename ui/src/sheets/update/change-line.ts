// One line of an update's change notes with its kind: a leading "[ADDED]",
// "[FIXED]" or "[REMOVED]" (any case, spaces after it) names it; any other
// line counts as a fix and is shown whole.

import type { ChangeType } from "../../controls";

const TAGGED = /^\[(added|fixed|removed)\]\s*/i;

const KIND_OF_TAG: Record<string, ChangeType> = { added: "add", fixed: "fix", removed: "remove" };

export interface ChangeLine {
  type: ChangeType;
  text: string;
}

export function changeLine(line: string): ChangeLine {
  const tag = TAGGED.exec(line);
  if (!tag) return { type: "fix", text: line };
  return { type: KIND_OF_TAG[tag[1].toLowerCase()], text: line.slice(tag[0].length) };
}
