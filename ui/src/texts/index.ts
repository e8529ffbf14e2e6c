export { LANGUAGE_CODES, defaultLanguage, isLanguage, shownLanguage, type Language } from "./languages";
export type { TextTable } from "./tables";
export { countText, fillPlaceholders, hasText, loadTexts, makeText, whenTextsIn, type TextFunction } from "./text";
export { errorText } from "./errors";
export { capeLabel, type CapeLabelItem } from "./capes";
export { formatBytes, formatCount, formatDate, formatDuration, formatMediumDate, type DurationUnits } from "./formats";
export { platformWord } from "./platform-word";
