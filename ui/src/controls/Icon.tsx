// One glyph of the icon font, named; the page never writes the characters itself.

import type { CSSProperties } from "react";
import { iconGlyphs, type IconName } from "../look/icons";

export interface IconProps {
  name: IconName;
  className?: string;
  style?: CSSProperties;
}

export function Icon({ name, className, style }: IconProps) {
  return (
    <span className={className ? `ic ${className}` : "ic"} style={style} aria-hidden="true">
      {iconGlyphs[name]}
    </span>
  );
}
