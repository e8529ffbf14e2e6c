import { describe, expect, it } from "vitest";
import type { CommunityActivity } from "../../service/types";
import { activityView, calendarColumns, dayOf, heatLevel, hourBars, minutesByDate, streakDays } from "./activity-rules";

const day = (text: string) => {
  const at = dayOf(text);
  if (at === null) throw new Error(`no day: ${text}`);
  return at;
};
const played = (entries: Record<string, number>) => new Map(Object.entries(entries));

describe("heat levels", () => {
  it.each([
    [0, 0],
    [-5, 0],
    [Number.NaN, 0],
    [1, 1],
    [30, 1],
    [31, 2],
    [90, 2],
    [91, 3],
    [180, 3],
    [181, 4],
    [1440, 4],
  ])("%d minutes give level %d", (minutes, level) => {
    expect(heatLevel(minutes)).toBe(level);
  });
});

describe("the calendar", () => {
  it.each([
    // today, its column and row, the first cell
    ["2026-12-27", 52, 6, "2025-12-22"], // a Sunday: the last cell of the last column
    ["2026-12-21", 52, 0, "2025-12-22"], // a Monday: the last column starts with today
    ["2024-02-29", 52, 3, "2023-02-27"], // a Thursday in a leap year
  ])("today %s sits in column %d, row %d, after a first cell of %s", (today, column, row, first) => {
    const columns = calendarColumns(day(today), new Map());
    expect(columns).toHaveLength(53);
    expect(columns.every((cells) => cells.length === 7)).toBe(true);
    expect(columns[0][0].date).toBe(first);
    expect(new Date(day(first)).getUTCDay()).toBe(1);
    expect(columns[column][row]).toMatchObject({ date: today, future: false });
    const future = columns.flat().filter((cell) => cell.future);
    expect(future).toHaveLength(6 - row);
    expect(future.every((cell) => cell.date > today)).toBe(true);
  });

  it("gives each day its minutes and level, and future days none", () => {
    const columns = calendarColumns(day("2026-12-23"), played({ "2026-12-22": 31, "2026-12-23": 200, "2026-12-24": 90 }));
    const last = columns[52];
    expect(last.map((cell) => [cell.date, cell.minutes, cell.level, cell.future])).toEqual([
      ["2026-12-21", 0, 0, false],
      ["2026-12-22", 31, 2, false],
      ["2026-12-23", 200, 4, false],
      ["2026-12-24", 90, 0, true],
      ["2026-12-25", 0, 0, true],
      ["2026-12-26", 0, 0, true],
      ["2026-12-27", 0, 0, true],
    ]);
  });
});

describe("the streak", () => {
  it.each([
    ["played today counts from today", { "2026-12-27": 5, "2026-12-26": 10, "2026-12-25": 1 }, 3],
    ["not yet played today counts from yesterday", { "2026-12-26": 10, "2026-12-25": 1 }, 2],
    ["a gap ends it", { "2026-12-27": 5, "2026-12-25": 1 }, 1],
    ["a day of 0 minutes is no play", { "2026-12-27": 0, "2026-12-26": 10 }, 1],
    ["nothing played", {}, 0],
    ["the day before yesterday is too late", { "2026-12-25": 30 }, 0],
  ])("%s", (_, entries, streak) => {
    expect(streakDays(day("2026-12-27"), played(entries))).toBe(streak);
  });
});

describe("the hour bars", () => {
  it.each([
    ["all hours 0 draw 24 bars of 3%", Array(24).fill(0), Array(24).fill(3)],
    ["the busiest hour is full, small ones keep 3%", [0, 100, 50, 1, ...Array(20).fill(0)], [3, 100, 50, 3, ...Array(20).fill(3)]],
    ["values under 1 measure against 1", [0.5, ...Array(23).fill(0)], [50, ...Array(23).fill(3)]],
    ["a short or missing list fills up with 0", [10], [100, ...Array(23).fill(3)]],
    ["no list at all", null, Array(24).fill(3)],
    ["wrong types count as 0", ["9", null, 20, ...Array(21).fill(0)], [3, 3, 100, ...Array(21).fill(3)]],
  ])("%s", (_, hours, percents) => {
    const bars = hourBars(hours);
    expect(bars.map((bar) => bar.percent)).toEqual(percents);
    expect(bars.map((bar) => bar.hour)).toEqual(Array.from({ length: 24 }, (_, hour) => hour));
  });
});

describe("reading a record", () => {
  it.each(["2026-02-30", "2026-13-01", "26-01-01", "2026-1-1", "", 20261227, null])("%j is no day", (text) => {
    expect(dayOf(text)).toBeNull();
  });

  it("adds up a day listed twice and skips broken entries", () => {
    const days = [{ date: "2026-12-01", minutes: 10 }, { date: "2026-12-01", minutes: 5 }, null, { date: 3, minutes: 9 }, { date: "2026-12-02", minutes: "x" }];
    expect([...minutesByDate({ days } as unknown as CommunityActivity)]).toEqual([
      ["2026-12-01", 15],
      ["2026-12-02", 0],
    ]);
  });

  it("reads today's minutes, the totals and the streak, and survives wrong types", () => {
    const record = {
      today: "2026-12-27",
      since: "2025-01-05",
      totalMinutes: 1234,
      activeDays: 40,
      days: [
        { date: "2026-12-27", minutes: 45 },
        { date: "2026-12-26", minutes: 60 },
      ],
      hours: [],
    } as CommunityActivity;
    expect(activityView(record, 0)).toMatchObject({ todayMinutes: 45, totalMinutes: 1234, activeDays: 40, streak: 2, since: "2025-01-05" });
    const broken = { today: "soon", since: 7, totalMinutes: "many", activeDays: null, days: "none", hours: {} } as unknown as CommunityActivity;
    const view = activityView(broken, day("2026-12-27") + 5_000_000);
    expect(view).toMatchObject({ todayMinutes: 0, totalMinutes: 0, activeDays: 0, streak: 0, since: "" });
    // The reader's own day stands in for an unreadable `today`.
    expect(view.columns[52][6]).toMatchObject({ date: "2026-12-27", future: false });
  });
});
