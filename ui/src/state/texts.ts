// The one place the state takes its text helpers from.

export { errorText, formatCount, makeText, shownLanguage, type TextFunction } from "../texts";
