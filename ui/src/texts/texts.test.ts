import { describe, expect, it, vi } from "vitest";
import { capeLabel } from "./capes";
import { errorText } from "./errors";
import { formatBytes, formatCount, formatDate, formatDuration, formatMediumDate } from "./formats";
import { defaultLanguage } from "./languages";
import { textTables } from "./tables/all";
import { countText, hasText, makeText } from "./text";

const en = makeText("en_us");

describe("makeText", () => {
  it("fills placeholders in any order and leaves missing ones", () => {
    expect(en("account.switched", "Steve")).toBe("Switched to Steve");
    expect(en("account.switched")).toBe("Switched to {0}");
    expect(en("account.switched", null)).toBe("Switched to {0}");
    expect(en("account.switched", "Steve", "extra")).toBe("Switched to Steve");
    expect(en("repair.estimate", 12, "3.0 MB")).toMatch(/^About 3\.0 MB .* 12 files/);
  });

  it("shows a key without a text as the key, with no fallback language", () => {
    expect(en("no.such.key")).toBe("no.such.key");
    expect(makeText("ja_jp")("nav.home")).toBe("ホーム");
    expect(hasText("nav.home")).toBe(true);
    expect(hasText("no.such.key")).toBe(false);
  });
});

describe("loadTexts", () => {
  it("brings a language's table in whole, and until then another loaded table answers", async () => {
    vi.resetModules();
    const fresh = await import("./text");
    expect(fresh.makeText("en_us")("nav.home")).toBe("nav.home");
    await fresh.loadTexts("ja_jp");

    expect(fresh.makeText("en_us")("nav.home")).toBe("ホーム");
    await Promise.all([fresh.loadTexts("en_us"), fresh.loadTexts("en_us")]);
    const english = fresh.makeText("en_us");
    expect(Object.keys(textTables.en_us).every((key) => english(key) === textTables.en_us[key])).toBe(true);
    expect(fresh.hasText("nav.home")).toBe(true);
  });

  it("switches to a language once its table is in, and at once when it already is", async () => {
    vi.resetModules();
    const fresh = await import("./text");
    const switched: string[] = [];
    fresh.whenTextsIn("zh_tw", () => switched.push(fresh.makeText("zh_tw")("nav.home")));
    expect(switched).toEqual([]);
    await fresh.loadTexts("zh_tw");
    expect(switched).toEqual([textTables.zh_tw["nav.home"]]);
    fresh.whenTextsIn("zh_tw", () => switched.push("again"));
    expect(switched).toHaveLength(2);
  });
});

describe("countText", () => {
  it.each([
    ["repair.replaceCount", 1, ["1"], "1 file will be replaced"],
    ["repair.replaceCount", 2, ["2"], "2 files will be replaced"],
    ["repair.replaceCount", 0, ["0"], "0 files will be replaced"],
    ["repair.estimate", 1, ["1", "2 KB"], "About 2 KB to download in 1 file (resuming may need less)."],
    ["repair.scanning", 1, ["0", "1"], "Checked 0 of 1 file"],
    ["packs.count", 1, ["1"], "1 pack"],
    ["account.switched", 1, ["Steve"], "Switched to Steve"],
  ] as const)("reads %s with the count %d", (key, count, args, text) => {
    expect(countText(en, key, count, ...args)).toBe(text);
  });

  it("keeps each one-form beside its key, the same sentence where a language has no plural", () => {
    const ones = Object.keys(textTables.en_us).filter((key) => key.endsWith("One") && hasText(key.slice(0, -3)));
    expect(ones.length).toBeGreaterThanOrEqual(11);
    for (const one of ones) {
      for (const language of ["zh_cn", "zh_tw", "ja_jp"] as const) {
        expect(textTables[language][one], `${language} ${one}`).toBe(textTables[language][one.slice(0, -3)]);
      }
    }
  });
});

describe("defaultLanguage", () => {
  it.each([
    ["zh-Hant-HK", "zh_tw"],
    ["zh-TW", "zh_tw"],
    ["zh-MO", "zh_tw"],
    ["zh-CN", "zh_cn"],
    ["zh-SG", "zh_cn"],
    ["ja", "ja_jp"],
    ["JA-JP", "ja_jp"],
    ["ko-KR", "en_us"],
    ["en-GB", "en_us"],
    ["", "zh_cn"],
    [undefined, "zh_cn"],
  ])("%s chooses %s", (tag, language) => {
    expect(defaultLanguage(tag)).toBe(language);
  });
});

describe("errorText", () => {
  it.each<[unknown, string]>([
    [{ code: "cape.rateLimited", detail: 30 }, "Too many changes. Try again in 30 seconds"],
    [{ code: "foo.bar", detail: null }, "Something went wrong: foo.bar"],
    [{ code: "foo.bar" }, "Something went wrong: foo.bar"],
    [{ code: "foo.bar", detail: "disk gone" }, "Something went wrong: disk gone"],
    [{ code: "io", detail: "Access is denied" }, "Something went wrong: Access is denied"],
    [{ code: "config.saveFailed", detail: null }, "Could not save settings: "],
    [{ code: "launch.noAccount", detail: null }, "Add an account first"],
    [{ code: "unknown", detail: "worker stopped" }, "Something went wrong: worker stopped"],
    [
      { code: "repair.failure.busy", detail: null },
      "Another launcher task is using this game folder. Wait for it to finish, then try again.",
    ],
    [{ code: "repair.failure.nope", detail: null }, "Something went wrong: repair.failure.nope"],
    ["plain text", "Something went wrong: plain text"],
    [new Error("boom"), "Something went wrong: boom"],
    [undefined, "Something went wrong: undefined"],
    [{ code: 7 }, 'Something went wrong: {"code":7}'],
  ])("%j reads %s", (failure, text) => {
    expect(errorText(en, failure)).toBe(text);
  });

  it("uses the page language", () => {
    expect(errorText(makeText("zh_cn"), { code: "cape.rateLimited", detail: 5 })).toBe("更改过于频繁，请在 5 秒后重试");
  });
});

describe("capeLabel", () => {
  it.each([
    [{ key: "follow", group: "basic", name: "" }, "Profile cape"],
    [{ key: "none", group: "basic", name: "" }, "No cape"],
    [{ key: "animated:2", group: "animated", name: "2" }, "Slot 2"],
    [{ key: "custom:abc", group: "custom", name: "Sunset" }, "Sunset"],
  ])("%j reads %s", (item, label) => {
    expect(capeLabel(en, item)).toBe(label);
  });
});

describe("formats", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1.5 * 1024 * 1024, "1.5 MB"],
    [3 * 1024 ** 3, "3.0 GB"],
    [2 * 1024 ** 4, "2048.0 GB"],
  ])("formatBytes(%d) is %s", (count, text) => {
    expect(formatBytes(count)).toBe(text);
  });

  it.each([
    [125, "2 h 5 min"],
    [120, "2 h"],
    [59.6, "60 min"],
    [0, "0 min"],
    [61, "1 h 1 min"],
  ])("formatDuration(%d) is %s", (minutes, text) => {
    expect(formatDuration(minutes, { hours: en("unit.hours"), minutes: en("unit.minutes") })).toBe(text);
  });

  it("formats dates in the page language and drops what is no date", () => {
    const instant = Date.UTC(2024, 2, 15, 12);
    expect(formatDate(instant, "en_us")).toBe("Mar 15, 2024");
    expect(formatDate(instant, "ja_jp")).toBe("2024年3月15日");
    expect(formatDate(instant, "zh_cn")).toContain("2024");
    expect(formatDate(null, "en_us")).toBe("");
    expect(formatDate(undefined, "en_us")).toBe("");
    expect(formatDate("not a date", "en_us")).toBe("");
  });

  it("shows a calendar day as that day whatever the reader's time zone", () => {
    const zone = process.env.TZ;
    // West of UTC, where midnight UTC is still the day before.
    process.env.TZ = "America/Los_Angeles";
    try {
      expect(new Date("2025-01-05").getDate()).toBe(4);
      expect(formatDate("2025-01-05", "en_us")).toBe("Jan 5, 2025");
      expect(formatMediumDate("2025-01-05", "en_us")).toBe("Jan 5, 2025");
      expect(formatMediumDate("2025-01-05", "ja_jp")).toBe("2025/01/05");
      expect(formatMediumDate("", "en_us")).toBe("");
    } finally {
      process.env.TZ = zone;
      if (zone === undefined) delete process.env.TZ;
    }
  });

  it("groups counts the en-US way", () => {
    expect(formatCount(1264)).toBe("1,264");
    expect(formatCount(1280000)).toBe("1,280,000");
    expect(formatCount(7)).toBe("7");
  });
});
