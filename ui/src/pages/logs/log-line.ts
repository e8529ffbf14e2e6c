// How a launch-log row reads. A launch's own failure line, "ERROR <code>" or
// "ERROR <code>: <detail>", shows the failure's text in the page's language
// (with the detail where that text does not carry it) and wraps, so the whole
// of it can be read; every other line is shown as the back end wrote it.

import { errorText, hasText, type TextFunction } from "../../texts";

const FAILURE_LINE = /^ERROR ([a-z][A-Za-z0-9]*(?:\.[A-Za-z0-9]+)+)(?:: ([\s\S]*))?$/;

export interface ShownLine {
  text: string;
  failure: boolean;
}

export function shownLogLine(t: TextFunction, text: string): ShownLine {
  const match = FAILURE_LINE.exec(text);
  const code = match?.[1];
  if (!match || !code || !hasText(code.startsWith("repair.failure.") ? code : `error.${code}`)) return { text, failure: false };
  const detail = match[2] ?? null;
  const reading = errorText(t, { code, detail });
  const told = detail === null || detail === "" || reading.includes(detail) ? reading : `${reading} (${detail})`;
  return { text: `ERROR ${told}`, failure: true };
}
