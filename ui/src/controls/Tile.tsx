// A rounded coloured tile holding one icon, as in the navigation rows.

import type { IconName } from "../look/icons";
import { Icon } from "./Icon";

export interface TileProps {
  glyph: IconName;
  /** Any CSS background: a colour or a gradient. */
  background: string;
}

export function Tile({ glyph, background }: TileProps) {
  return (
    <span className="tile" style={{ background }}>
      <Icon name={glyph} />
    </span>
  );
}
