// The light of the hour: a table of keys over the day, blended with a
// smoothstep between the two keys around the current time.

import type { Daylight, Rgb } from "./types";

interface DaylightKey extends Daylight {
  hour: number;
}

const blueNight: Rgb = [0.55, 0.66, 1];
const neutral: Rgb = [1, 1, 1];

export const daylightKeys: readonly DaylightKey[] = [
  { hour: 0, colour: blueNight, amount: 0.4, night: 1 },
  { hour: 5, colour: blueNight, amount: 0.4, night: 1 },
  { hour: 6.5, colour: [1, 0.82, 0.78], amount: 0.24, night: 0.3 },
  { hour: 8, colour: neutral, amount: 0, night: 0 },
  { hour: 16, colour: neutral, amount: 0, night: 0 },
  { hour: 18, colour: [1, 0.8, 0.58], amount: 0.28, night: 0 },
  { hour: 19.5, colour: [0.78, 0.68, 0.92], amount: 0.32, night: 0.5 },
  { hour: 21, colour: blueNight, amount: 0.4, night: 1 },
  { hour: 24, colour: blueNight, amount: 0.4, night: 1 },
];

/** No daylight effect: the picture as it is. */
export const neutralDaylight: Daylight = { colour: neutral, amount: 0, night: 0 };

const mix = (a: number, b: number, s: number) => a + (b - a) * s;

export function daylightAt(date: Date): Daylight {
  const hour = date.getHours() + date.getMinutes() / 60;
  const afterIndex = daylightKeys.findIndex((key) => key.hour > hour);
  const last = daylightKeys[daylightKeys.length - 1]!;
  const after = afterIndex < 0 ? last : daylightKeys[afterIndex]!;
  const before = afterIndex < 0 ? last : daylightKeys[Math.max(afterIndex - 1, 0)]!;
  const span = after.hour - before.hour;
  const g = span === 0 ? 0 : Math.min(Math.max((hour - before.hour) / span, 0), 1);
  const s = g * g * (3 - 2 * g);
  return {
    colour: [
      mix(before.colour[0], after.colour[0], s),
      mix(before.colour[1], after.colour[1], s),
      mix(before.colour[2], after.colour[2], s),
    ],
    amount: mix(before.amount, after.amount, s),
    night: mix(before.night, after.night, s),
  };
}
