import { describe, expect, it } from "vitest";
import { previewCapesView } from "../service/preview-capes";
import type { CapeItem } from "../service/types";
import { makeText } from "../texts";
import { capeMeta } from "./cape-meta";

const t = makeText("en_us");

describe("the cape meta line", () => {
  it.each([
    ["a used-up slot with its period's end", false, 2, "2026-05-01T00:00:00Z", "No uploads left until 5/1/2026"],
    ["a used-up slot without a known end", false, 2, null, "No uploads left for now"],
    ["a slot with one upload left", true, 1, null, "1 upload left this period"],
    ["a slot with two uploads left", true, 0, null, "2 uploads left this period"],
  ])("reads %s", (_, canUpload, uploadsUsed, periodEndsAt, last) => {
    const view = previewCapesView(null);
    const slot = view.items.find((entry) => entry.group === "animated" && entry.slot)!;
    const item: CapeItem = { ...slot, canUpload, slot: { ...slot.slot!, uploadsUsed, periodEndsAt } };
    const meta = capeMeta({ t, language: "en_us", view, item, draft: null, worn: false, deleteArmed: false });
    expect(meta.at(-1)).toBe(last);
  });
});
