// The kind of a change-log entry as a small coloured badge.

import type { TextFunction } from "../texts/text";

export type ChangeType = "add" | "fix" | "remove";

export interface TypeBadgeProps {
  type: ChangeType;
  t: TextFunction;
}

export function TypeBadge({ type, t }: TypeBadgeProps) {
  return <span className={`type ${type}`}>{t(`type.${type}`)}</span>;
}
