// One counter of the check result: the number counting up in rolling digits
// over its label, calm or in the warning style.

import { Odometer } from "../../effects";
import { formatCount } from "../../texts";
import { useCountUp } from "./count-up";

export interface CountTileProps {
  value: number;
  label: string;
  warn: boolean;
  /** The sheet is open, so the count runs. */
  running: boolean;
  still: boolean;
}

export function CountTile({ value, label, warn, running, still }: CountTileProps) {
  const shown = useCountUp(value, running, still);
  return (
    <div className={warn ? "rep-count warn" : "rep-count"}>
      <span className="rep-count-n">
        <Odometer text={formatCount(shown)} />
      </span>
      <span className="rep-count-l">{label}</span>
    </div>
  );
}
