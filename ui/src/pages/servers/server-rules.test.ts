import { describe, expect, it } from "vitest";
import { nameToAdd, signalLevel } from "./server-rules";

describe("signalLevel", () => {
  it.each([
    [149, 5],
    [150, 4],
    [299, 4],
    [300, 3],
    [599, 3],
    [600, 2],
    [999, 2],
    [1000, 1],
    [0, 5],
  ])("%d ms lights %d bars", (latency, bars) => {
    expect(signalLevel(latency)).toBe(bars);
  });

  it("lights none without a latency", () => {
    expect(signalLevel(null)).toBe(0);
  });
});

describe("nameToAdd", () => {
  it("takes the address when the name is blank", () => {
    expect(nameToAdd("  ", " play.example.org ")).toBe("play.example.org");
    expect(nameToAdd(" Hub ", "play.example.org")).toBe("Hub");
  });
});
