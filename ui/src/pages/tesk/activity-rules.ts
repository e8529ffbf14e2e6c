// The community account page's reading of an activity record: today's and the
// total play, the streak, the year-long calendar of 53 weeks (Monday on top)
// and the 24 hour bars. The record comes from the web service as it is sent,
// so every field is read leniently: a wrong type counts as nothing.

import type { CommunityActivity } from "../../service/types";

const DAY_MS = 86_400_000;
export const CALENDAR_WEEKS = 53;
export const HOURS_IN_DAY = 24;
/** The lowest hour bar, in percent, so an hour without play still shows. */
export const MIN_BAR_PERCENT = 3;

export type HeatLevel = 0 | 1 | 2 | 3 | 4;

export interface CalendarCell {
  /** The day as year-month-day text. */
  date: string;
  minutes: number;
  /** A day after `today`: drawn empty, without a level. */
  future: boolean;
  level: HeatLevel;
}

export interface HourBar {
  hour: number;
  minutes: number;
  percent: number;
}

/** The level of a day's play: at most 0, 30, 90 and 180 minutes give 0 to 3, more gives 4. */
export function heatLevel(minutes: number): HeatLevel {
  if (!(minutes > 0)) return 0;
  if (minutes <= 30) return 1;
  if (minutes <= 90) return 2;
  if (minutes <= 180) return 3;
  return 4;
}

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A year-month-day text as the UTC midnight of that day, or null when it is no such day. */
export function dayOf(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const parts = DATE_TEXT.exec(text);
  if (!parts) return null;
  const [year, month, day] = [Number(parts[1]), Number(parts[2]), Number(parts[3])];
  const at = Date.UTC(year, month - 1, day);
  const back = new Date(at);
  // Date.UTC rolls 2025-02-30 over into March; such a text is no day.
  if (back.getUTCFullYear() !== year || back.getUTCMonth() !== month - 1 || back.getUTCDate() !== day) return null;
  return at;
}

export function dateTextOf(at: number): string {
  return new Date(at).toISOString().slice(0, 10);
}

const minutesValue = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0);

/** The minutes of each day of the record; a day listed twice adds up. */
export function minutesByDate(activity: Pick<CommunityActivity, "days">): Map<string, number> {
  const byDate = new Map<string, number>();
  if (!Array.isArray(activity.days)) return byDate;
  for (const entry of activity.days as unknown[]) {
    if (typeof entry !== "object" || entry === null) continue;
    const { date, minutes } = entry as { date?: unknown; minutes?: unknown };
    if (typeof date !== "string") continue;
    byDate.set(date, (byDate.get(date) ?? 0) + minutesValue(minutes));
  }
  return byDate;
}

/** The calendar's 53 columns of 7 days, ending with the week of `today`. */
export function calendarColumns(today: number, byDate: Map<string, number>): CalendarCell[][] {
  const weekday = (new Date(today).getUTCDay() + 6) % 7;
  const first = today - (weekday + 364) * DAY_MS;
  return Array.from({ length: CALENDAR_WEEKS }, (_, column) =>
    Array.from({ length: 7 }, (_, row) => {
      const at = first + (column * 7 + row) * DAY_MS;
      const date = dateTextOf(at);
      const minutes = byDate.get(date) ?? 0;
      const future = at > today;
      return { date, minutes, future, level: future ? 0 : heatLevel(minutes) };
    }),
  );
}

/** Days played in a row up to today, or up to yesterday while today has no play yet. */
export function streakDays(today: number, byDate: Map<string, number>): number {
  const played = (at: number) => (byDate.get(dateTextOf(at)) ?? 0) > 0;
  let at = played(today) ? today : today - DAY_MS;
  let count = 0;
  while (played(at)) {
    count += 1;
    at -= DAY_MS;
  }
  return count;
}

/** The 24 hour bars, each as high as its share of the busiest hour, at least 3 %. */
export function hourBars(hours: unknown): HourBar[] {
  const values = Array.from({ length: HOURS_IN_DAY }, (_, hour) => minutesValue(Array.isArray(hours) ? hours[hour] : undefined));
  const busiest = Math.max(1, ...values);
  return values.map((minutes, hour) => ({ hour, minutes, percent: Math.max(MIN_BAR_PERCENT, (minutes / busiest) * 100) }));
}

export interface ActivityView {
  todayMinutes: number;
  totalMinutes: number;
  activeDays: number;
  streak: number;
  columns: CalendarCell[][];
  bars: HourBar[];
  since: string;
}

/**
 * Everything the activity section draws. `fallbackToday` is the reader's own
 * day, used only when the record's `today` is no day.
 */
export function activityView(activity: CommunityActivity, fallbackToday: number): ActivityView {
  const byDate = minutesByDate(activity);
  const today = dayOf(activity.today) ?? fallbackToday - (fallbackToday % DAY_MS);
  return {
    todayMinutes: byDate.get(dateTextOf(today)) ?? 0,
    totalMinutes: minutesValue(activity.totalMinutes),
    activeDays: minutesValue(activity.activeDays),
    streak: streakDays(today, byDate),
    columns: calendarColumns(today, byDate),
    bars: hourBars(activity.hours),
    since: typeof activity.since === "string" ? activity.since : "",
  };
}
