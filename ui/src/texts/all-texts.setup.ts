// The tests draw in any language at once, as the page does once a table is
// in: every table is loaded before they run.
import { LANGUAGE_CODES } from "./languages";
import { loadTexts } from "./text";

await Promise.all(LANGUAGE_CODES.map(loadTexts));
