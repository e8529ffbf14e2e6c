import { describe, expect, it } from "vitest";
import { crashDetails, crashFix, crashLook, crashSeconds, footFraction, linkCodeComplete, noticeImageWidth, offlineName } from "./rules";

describe("offline names", () => {
  it.each([
    ["ab", null],
    ["Steve!", null],
    ["Steve_01", "Steve_01"],
    ["  Alex  ", "Alex"],
    ["a".repeat(16), "a".repeat(16)],
    ["a".repeat(17), null],
    ["Ünïcode", null],
    ["two words", null],
  ])("%j -> %j", (typed, name) => {
    expect(offlineName(typed)).toBe(name);
  });
});

describe("link codes", () => {
  it.each([
    ["WXYZ-2345-MNPQ", true],
    ["wxyz2345mnpq", true],
    ["WXYZ-2345-MNP", false],
    ["WXYZ-2345-MNPQR", false],
    ["ÄBCD-2345-MNPQ", false],
  ])("%j complete: %j", (typed, complete) => {
    expect(linkCodeComplete(typed)).toBe(complete);
  });
});

describe("the crash sheet's fix", () => {
  it.each([
    ["outOfMemory", 4, 6, { kind: "memory", gb: 6 }],
    ["outOfMemory", 6, 4, { kind: "memory", gb: 7 }],
    ["outOfMemory", 7, 2, { kind: "memory", gb: 8 }],
    ["outOfMemory", 8, 4, null],
    ["outOfMemory", 2, null, { kind: "memory", gb: 3 }],
    ["memoryTooHigh", 8, 4, { kind: "memory", gb: 4 }],
    ["memoryTooHigh", 4, 4, null],
    ["memoryTooHigh", 4, undefined, { kind: "memory", gb: 2 }],
    ["corruptFiles", 4, 4, { kind: "repair" }],
    ["javaBroken", 4, 4, { kind: "repair" }],
    ["graphics", 4, 4, null],
    ["unknown", 1, 8, null],
  ] as const)("%s at %d GB recommending %s offers %j", (cause, memory, recommended, fix) => {
    expect(crashFix(cause, memory, recommended)).toEqual(fix);
  });

  it("reads a missing or strange cause as unknown, and a short game as one second", () => {
    expect(crashLook(null).title).toBe("crash.unknown");
    expect(crashLook({ cause: "toString" as never }).icon).toBe("warning");
    expect(crashLook({ cause: "graphics" })).toMatchObject({ body: "crash.graphicsBody", icon: "monitor" });
    expect([0.3, 0, 1.5, 46.6].map(crashSeconds)).toEqual([1, 1, 2, 47]);
  });

  it("copies the title and only the parts that are present", () => {
    expect(crashDetails("Out of memory", { detail: "java.lang.OutOfMemoryError", report: "/r.txt" })).toBe(
      "Out of memory\njava.lang.OutOfMemoryError\n/r.txt",
    );
    expect(crashDetails("Out of memory", { detail: "", report: null })).toBe("Out of memory");
  });
});

describe("sizes and points", () => {
  it.each([
    [10, 25],
    [150, 100],
    [60, 60],
    ["50", 100],
    [Number.NaN, 100],
    [undefined, 100],
  ])("an image block of width %j shows at %d %%", (width, percent) => {
    expect(noticeImageWidth(width)).toBe(percent);
  });

  it.each([
    [-20, 400, 0.05],
    [500, 400, 0.95],
    [100, 400, 0.25],
    [10, 0, 0.5],
  ])("the foot point at %d of %d is %d", (offset, size, fraction) => {
    expect(footFraction(offset, size)).toBeCloseTo(fraction);
  });
});
