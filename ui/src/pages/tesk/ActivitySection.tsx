// The linked account's activity: four numbers, the year-long play calendar
// and the hour-of-day chart.

import { memo, useMemo } from "react";
import type { CommunityActivity } from "../../service/types";
import { useApp } from "../../state";
import { formatCount, formatDate, formatDuration, formatMediumDate, type TextFunction } from "../../texts";
import type { Language } from "../../texts/languages";
import { activityView, type CalendarCell, type HourBar } from "./activity-rules";

const LEVELS = [0, 1, 2, 3, 4] as const;
const HOUR_MARKS = [0, 6, 12, 18, 24];

function durationText(t: TextFunction, minutes: number): string {
  return formatDuration(minutes, { hours: t("unit.hours"), minutes: t("unit.minutes") });
}

// A number stays beside its unit when a figure takes two lines ("440 h" over "16 min").
const keptWithUnits = (text: string) => text.replace(/(\d) /g, "$1\u00a0");

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="tesk-figure">
      <span className="tesk-figure-value">{keptWithUnits(value)}</span>
      <span className="tesk-figure-label">{label}</span>
    </div>
  );
}

// 371 cells: drawn again only when a new record arrives or the language changes.
const Calendar = memo(function Calendar({ columns, t, language }: { columns: CalendarCell[][]; t: TextFunction; language: Language }) {
  return (
    <div className="tesk-calendar" role="img" aria-label={t("tesk.calendar")}>
      {columns.map((cells, column) => (
        <div key={column} className="tesk-week">
          {cells.map((cell) =>
            cell.future ? (
              <span key={cell.date} className="tesk-day future" data-date={cell.date} />
            ) : (
              <span
                key={cell.date}
                className="tesk-day"
                data-date={cell.date}
                data-level={cell.level}
                title={`${formatMediumDate(cell.date, language)} · ${durationText(t, cell.minutes)}`}
              />
            ),
          )}
        </div>
      ))}
    </div>
  );
});

function HourChart({ bars, t }: { bars: HourBar[]; t: TextFunction }) {
  return (
    <div className="tesk-hours">
      <div className="tesk-bars">
        {bars.map((bar) => (
          <span
            key={bar.hour}
            className="tesk-bar"
            data-hour={bar.hour}
            style={{ height: `${bar.percent}%` }}
            title={`${bar.hour}:00 · ${durationText(t, bar.minutes)}`}
          />
        ))}
      </div>
      <div className="tesk-axis" aria-hidden="true">
        {HOUR_MARKS.map((mark) => (
          <span key={mark}>{mark}</span>
        ))}
      </div>
    </div>
  );
}

export function ActivityBody({ activity }: { activity: CommunityActivity }) {
  const { t, language } = useApp();
  const view = useMemo(() => activityView(activity, Date.now()), [activity]);
  const since = formatDate(view.since, language);
  return (
    <div className="tesk-activity">
      <div className="tesk-figures">
        <Figure label={t("tesk.today")} value={durationText(t, view.todayMinutes)} />
        <Figure label={t("tesk.total")} value={durationText(t, view.totalMinutes)} />
        <Figure label={t("tesk.activeDays")} value={formatCount(view.activeDays)} />
        <Figure label={t("tesk.streak")} value={formatCount(view.streak)} />
      </div>
      <h3 className="tesk-label">{t("tesk.calendar")}</h3>
      <Calendar columns={view.columns} t={t} language={language} />
      <div className="tesk-calendar-foot">
        <span className="tesk-since">{since && t("tesk.since", since)}</span>
        <span className="tesk-legend">
          {t("tesk.less")}
          {LEVELS.map((level) => (
            <span key={level} className="tesk-day" data-level={level} />
          ))}
          {t("tesk.more")}
        </span>
      </div>
      <h3 className="tesk-label">{t("tesk.hours")}</h3>
      <HourChart bars={view.bars} t={t} />
    </div>
  );
}
