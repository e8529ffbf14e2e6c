// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { dropTarget } from "./drop-target";
import { dispatchDrag as drag, filesTransfer } from "./testkit";
import { watchWindowDrags } from "./window-drags";

let stop = () => {};
afterEach(() => stop());

function watch(wardrobeOpen: boolean, dropped: File[][] = []) {
  stop = watchWindowDrags(window, {
    targetFor: (holdsImage) => (wardrobeOpen && holdsImage ? "studio" : "window"),
    drop: (files) => dropped.push(files),
  });
  return dropped;
}

describe("window drags", () => {
  it("moves the drop target through a drag: inner elements crossed, window left, file dropped", () => {
    const dropped = watch(false);
    const transfer = filesTransfer(new File(["x"], "a.zip", { type: "application/zip" }));
    const seen: string[] = [];
    const unsubscribe = dropTarget.subscribe(() => seen.push(dropTarget.get()));

    const entered = drag("dragenter", transfer);
    expect(entered.defaultPrevented).toBe(true);
    expect(transfer.dropEffect).toBe("copy");
    drag("dragenter", transfer, document.body); // the drag crosses into a child element
    drag("dragleave", transfer); // ...and out of the one it came from
    expect(dropTarget.get()).toBe("window");
    drag("dragleave", transfer);
    expect(dropTarget.get()).toBe("none");

    drag("dragenter", transfer);
    expect(drag("dragover", transfer).defaultPrevented).toBe(true);
    const landed = drag("drop", transfer);
    expect(landed.defaultPrevented).toBe(true);
    expect(dropTarget.get()).toBe("none");
    expect(dropped.map((files) => files.map((file) => file.name))).toEqual([["a.zip"]]);
    expect(seen).toEqual(["window", "none", "window", "none"]);
    unsubscribe();
  });

  it("targets the wardrobe only when it is open and the drag holds a picture", () => {
    watch(true);
    drag("dragenter", filesTransfer(new File(["x"], "cape.png", { type: "image/png" })));
    expect(dropTarget.get()).toBe("studio");
    drag("dragover", filesTransfer(new File(["x"], "pack.zip", { type: "application/zip" })));
    expect(dropTarget.get()).toBe("window");
  });

  it("leaves drags without files alone", () => {
    const dropped = watch(false);
    const text = new DataTransfer();
    text.setData("text/plain", "hello");
    expect(drag("dragenter", text).defaultPrevented).toBe(false);
    expect(drag("drop", text).defaultPrevented).toBe(false);
    expect(dropTarget.get()).toBe("none");
    expect(dropped).toEqual([]);
  });

  it("clears the drop target when it stops watching", () => {
    watch(false);
    drag("dragenter", filesTransfer(new File(["x"], "a.png")));
    stop();
    expect(dropTarget.get()).toBe("none");
  });
});
