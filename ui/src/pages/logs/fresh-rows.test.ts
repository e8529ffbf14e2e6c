import { describe, expect, it } from "vitest";
import { withLogBatch } from "../../state/logs";
import type { LogLine } from "../../service/types";
import { addedLineCount } from "./fresh-rows";

const line = (n: number): LogLine => ({ cls: "l-info", text: `INFO ${n}` });
const lines = (from: number, count: number) => Array.from({ length: count }, (_, i) => line(from + i));

describe("addedLineCount", () => {
  const short = lines(0, 5);
  const full = withLogBatch([], lines(0, 2000));
  it.each([
    ["a batch onto a short list", short, withLogBatch(short, lines(5, 3)), 3],
    ["a batch onto the full list, which drops old lines", full, withLogBatch(full, lines(2000, 6)), 6],
    ["the first lines", [], lines(0, 4), 4],
    ["a new launch's list", short, lines(100, 2), 2],
    ["an unchanged list", full, full, 0],
  ])("%s", (_case, before, after, added) => {
    expect(addedLineCount(before, after)).toBe(added);
  });
});
