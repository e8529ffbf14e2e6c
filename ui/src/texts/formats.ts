import type { Language } from "./languages";

const BYTE_UNITS = ["KB", "MB", "GB"] as const;

// 512 B, 1.0 KB, 1.5 MB ... up to GB (2 TiB reads 2048.0 GB).
export function formatBytes(count: number): string {
  if (count < 1024) return `${count} B`;
  let value = count / 1024;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${BYTE_UNITS[unit]}`;
}

export interface DurationUnits {
  hours: string;
  minutes: string;
}

// Whole hours and the remaining minutes rounded, with the unit words of the
// page language ("unit.hours", "unit.minutes"): 2 h 5 min, 2 h, 60 min.
export function formatDuration(minutes: number, units: DurationUnits): string {
  const hours = Math.floor(minutes / 60);
  const rest = Math.round(minutes - hours * 60);
  if (hours === 0) return `${rest} ${units.minutes}`;
  if (rest === 0) return `${hours} ${units.hours}`;
  return `${hours} ${units.hours} ${rest} ${units.minutes}`;
}

// A calendar day written as year-month-day names that day wherever the reader
// is, so it is shown in UTC; an instant is shown in the reader's own zone.
const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;

function dateOf(instant: number | string | null | undefined): Date | null {
  if (instant === null || instant === undefined || instant === "") return null;
  const date = new Date(instant);
  return Number.isNaN(date.getTime()) ? null : date;
}

function dateFormat(instant: number | string, language: Language, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const zone = typeof instant === "string" && DAY_TEXT.test(instant) ? { timeZone: "UTC" } : {};
  return new Intl.DateTimeFormat(language.replace("_", "-"), { ...options, ...zone });
}

// The date of an instant (Unix milliseconds or a date text) in the page
// language, with the month as a short name; empty when it is no date.
export function formatDate(instant: number | string | null | undefined, language: Language): string {
  const date = dateOf(instant);
  if (!date) return "";
  return dateFormat(instant!, language, { year: "numeric", month: "short", day: "numeric" }).format(date);
}

// The same in the language's medium date form (tooltips of the play calendar).
export function formatMediumDate(instant: number | string | null | undefined, language: Language): string {
  const date = dateOf(instant);
  if (!date) return "";
  return dateFormat(instant!, language, { dateStyle: "medium" }).format(date);
}

const COUNT_FORMAT = new Intl.NumberFormat("en-US");

// Numbers with en-US digit grouping in every language: 1,264.
export function formatCount(value: number): string {
  return COUNT_FORMAT.format(value);
}
