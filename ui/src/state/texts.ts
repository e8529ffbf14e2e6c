// The one place the state takes its text helpers from.

export { defaultLanguage, errorText, formatCount, makeText, type TextFunction } from "../texts";
