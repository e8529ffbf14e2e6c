import { describe, expect, it } from "vitest";
import { daylightAt } from "./daylight";

const at = (hours: number, minutes: number) => daylightAt(new Date(2024, 5, 1, hours, minutes));

describe("daylightAt", () => {
  it.each([
    // hour, colour, amount, night
    [0, 0, [0.55, 0.66, 1], 0.4, 1],
    [3, 0, [0.55, 0.66, 1], 0.4, 1],
    [12, 0, [1, 1, 1], 0, 0],
    [16, 0, [1, 1, 1], 0, 0],
    [19, 30, [0.78, 0.68, 0.92], 0.32, 0.5],
    // halfway between 19.5 and 21: smoothstep weight 0.5
    [20, 15, [0.665, 0.67, 0.96], 0.36, 0.75],
    // two thirds of the way from 5 to 6.5: weight 20/27
    [6, 0, [0.55 + 0.45 * (20 / 27), 0.66 + 0.16 * (20 / 27), 1 - 0.22 * (20 / 27)], 0.4 - 0.16 * (20 / 27), 1 - 0.7 * (20 / 27)],
    [23, 59, [0.55, 0.66, 1], 0.4, 1],
  ] as const)("at %i:%i", (hours, minutes, colour, amount, night) => {
    const light = at(hours, minutes);
    light.colour.forEach((component, i) => expect(component).toBeCloseTo(colour[i]!, 5));
    expect(light.amount).toBeCloseTo(amount, 5);
    expect(light.night).toBeCloseTo(night, 5);
  });

  it("eases in and out of a key instead of moving linearly", () => {
    const justAfter = at(16, 6).amount; // 1/20 of the way to the 18 o'clock key
    expect(justAfter).toBeGreaterThan(0);
    expect(justAfter).toBeLessThan(0.28 / 20 / 2);
  });
});
