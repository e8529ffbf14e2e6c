// The shared controls every page and sheet builds with.

import "./controls.css";

export { Icon, type IconProps } from "./Icon";
export { Tile, type TileProps } from "./Tile";
export { Chevron } from "./Chevron";
export { GlassRim, SurfaceRim, rimOutline } from "./GlassRim";
export { Switch, type SwitchProps } from "./Switch";
export { Segmented, type SegmentedOption, type SegmentedProps } from "./Segmented";
export { HoldButton, type HoldButtonProps } from "./HoldButton";
export { TypeBadge, type ChangeType, type TypeBadgeProps } from "./TypeBadge";
export { FormattedText } from "./FormattedText";
export { formattedRuns, formattingColors, type StyledRun, type TextStyle } from "./formatting-codes";
export { CapeGlyph } from "./CapeGlyph";
export { pageStill, prefersReducedMotion, useStill } from "./motion";
