// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { CapesView } from "../service/types";
import type { ShownSkin, WardrobeTab } from "../state/skins";
import { fakeService } from "../state/testkit";
import { dropTarget, type DropTarget } from "./drop-target";
import { StudioStage } from "./StudioStage";
import { Providers, wardrobeFakes } from "./testkit";

afterEach(() => {
  cleanup();
  dropTarget.set("none");
});

function capes(mode: CapesView["mode"], canManage: boolean): CapesView {
  const management = { canManage } as CapesView["management"];
  return { mode, worn: "none", items: [], management, uploaded: null };
}

const stageParts = {
  SkinStage: () => <i>skin stage</i>,
  CapeStage: () => <i>cape stage</i>,
  ActionBar: () => <i>actions</i>,
};

const shownSkin: ShownSkin = { id: "own", name: "Steve", src: null, slim: false, kept: false };

function mount(tab: WardrobeTab, view: CapesView | null, target: DropTarget, shown: ShownSkin | null = null) {
  const wardrobe = wardrobeFakes(true, tab, view);
  wardrobe.skins.shown = shown;
  const rendered = render(
    <Providers fake={fakeService()} wardrobe={wardrobe}>
      <StudioStage parts={stageParts} />
    </Providers>,
  );
  act(() => dropTarget.set(target));
  return rendered.container;
}

describe("StudioStage", () => {
  it.each<[string, WardrobeTab, CapesView | null, DropTarget, string | null]>([
    ["the skin tab takes a picture", "skin", null, "studio", "Drop a skin here"],
    ["a managed cape library takes a picture", "cape", capes("library", true), "studio", "Drop a cape here"],
    ["a library the player cannot manage does not", "cape", capes("library", false), "studio", null],
    ["a cape view that is not a library does not", "cape", capes("unbound", true), "studio", null],
    ["a drag aimed at the window does not light the wardrobe", "skin", null, "window", null],
  ])("%s", (_what, tab, view, target, title) => {
    const overlay = mount(tab, view, target).querySelector(".studio-drop")!;
    expect(overlay.classList.contains("on")).toBe(title !== null);
    if (title) expect(overlay.querySelector(".studio-drop-title")?.textContent).toBe(title);
  });

  it("draws the skin stage only while the skin tab shows a skin, and the action bar always", () => {
    const text = (tab: WardrobeTab, shown: ShownSkin | null) =>
      Array.from(mount(tab, null, "none", shown).querySelectorAll("i"), (element) => element.textContent);
    expect(text("skin", shownSkin)).toEqual(["skin stage", "actions"]);
    cleanup();
    expect(text("skin", null)).toEqual(["cape stage", "actions"]);
    cleanup();
    expect(text("cape", shownSkin)).toEqual(["cape stage", "actions"]);
  });

  it("draws nothing of the stages without the wardrobe's parts", () => {
    const container = render(
      <Providers fake={fakeService()}>
        <StudioStage />
      </Providers>,
    ).container;
    expect(Array.from(container.children, (child) => child.className)).toEqual(["studio-drop"]);
  });
});
