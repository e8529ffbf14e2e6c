// Text and pointer effects shared by the pages.

import "./effects.css";

export { Odometer } from "./Odometer";
export { ScrambleText } from "./ScrambleText";
export { BlurText, blurTextIn } from "./BlurText";
export { PixelField, type PixelFieldProps } from "./PixelField";
export { ClickSpark, sparkOffsets } from "./ClickSpark";
export { useEntrance } from "./useEntrance";
export { PageShownContext, usePageShown } from "./page-shown";
