import { describe, expect, it } from "vitest";
import { dropOutcome, needsPictureSize, packLabel, type DroppedFile, type DropOutcome, type WardrobeView } from "./drop-rules";

const png = (width: number, height: number): DroppedFile => ({ name: "drop.png", type: "image/png", width, height });

describe("drop rules", () => {
  it.each<[string, DroppedFile, DropOutcome]>([
    ["a 64 x 64 picture is a skin", png(64, 64), "skin"],
    ["a 64 x 32 picture is a cape", png(64, 32), "capeStudio"],
    ["a 22 x 17 picture is a cape", png(22, 17), "capeStudio"],
    ["a 128 x 64 picture is a cape", png(128, 64), "capeStudio"],
    ["a 100 x 100 picture is unknown", png(100, 100), "unknown"],
    ["a 32 x 16 picture is too small for a cape", png(32, 16), "unknown"],
    ["a picture that did not decode is unknown", { name: "broken.png", type: "image/png" }, "unknown"],
    ["a PNG known by its name alone", { name: "Skin.PNG", type: "", width: 64, height: 64 }, "skin"],
    ["a GIF by its type is a cape whatever its size", { name: "wave", type: "image/gif" }, "capeStudio"],
    ["a GIF by its name is a cape", { name: "Wave.GIF", type: "" }, "capeStudio"],
    ["a ZIP by its name", { name: "Faithful.ZIP", type: "" }, "pack"],
    ["a ZIP by its type", { name: "pack", type: "application/x-zip-compressed" }, "pack"],
    ["a JPEG is unknown", { name: "photo.jpg", type: "image/jpeg", width: 64, height: 64 }, "unknown"],
    ["any other file is unknown", { name: "notes.txt", type: "text/plain" }, "unknown"],
  ])("with the wardrobe closed, %s", (_what, file, outcome) => {
    expect(dropOutcome(file, "closed")).toBe(outcome);
  });

  it.each<[WardrobeView, DroppedFile, DropOutcome]>([
    ["skin", png(100, 100), "skinAdd"],
    ["skin", { name: "wave.gif", type: "image/gif" }, "skinAdd"],
    ["cape", png(64, 64), "capeDraft"],
    ["cape", { name: "wave.gif", type: "image/gif" }, "capeDraft"],
    ["cape", { name: "pack.zip", type: "application/zip" }, "pack"],
    ["skin", { name: "notes.txt", type: "text/plain" }, "unknown"],
  ])("with the wardrobe open on the %s tab, %o becomes %s", (view, file, outcome) => {
    expect(dropOutcome(file, view)).toBe(outcome);
  });

  it("asks for the picture's size only when the size decides", () => {
    expect(needsPictureSize({ name: "a.png", type: "image/png" }, "closed")).toBe(true);
    expect(needsPictureSize({ name: "a.gif", type: "image/gif" }, "closed")).toBe(false);
    expect(needsPictureSize({ name: "a.png", type: "image/png" }, "skin")).toBe(false);
    expect(needsPictureSize({ name: "a.zip", type: "application/zip" }, "closed")).toBe(false);
  });

  it("shows a pack without one final .zip in any case", () => {
    expect(["Faithful.ZIP", "BSL.zip.Zip", "Plain", "zip"].map(packLabel)).toEqual(["Faithful", "BSL.zip", "Plain", "zip"]);
  });
});
