// @vitest-environment happy-dom
import { cleanup, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { DirectoryPlan } from "../../service/types";
import { fakeService } from "../../state/testkit";
import { byId, openSheetName, renderSheets, type SheetHarness } from "../repair/sheet-testkit";
import { DirectorySheet } from "./index";

afterEach(cleanup);

function plan(patch: Partial<DirectoryPlan>): DirectoryPlan {
  return {
    current: "/games/tesk",
    target: "/games/other",
    problem: null,
    sourceEmpty: false,
    targetEmpty: true,
    targetHasGame: false,
    ...patch,
  };
}

async function planned(first: DirectoryPlan) {
  const fake = fakeService();
  let next = first;
  fake.answer("planDirectory", () => next);
  const h = await renderSheets(<DirectorySheet />, "still", fake);
  await h.step((app) => app.planDirectory(next.target));
  return { h, replan: (again: DirectoryPlan) => ((next = again), h.step((app) => app.planDirectory(again.target))) };
}

const radios = () => Array.from(document.querySelectorAll<HTMLInputElement>(".dir-opt input"));
const options = () =>
  radios().map((radio) => {
    const row = radio.closest(".dir-opt")!;
    return [radio.value, radio.checked ? "chosen" : radio.disabled ? "off" : "on", row.querySelector(".dir-opt-hint")!.textContent];
  });
const confirm = () => byId("dirConfirm") as HTMLButtonElement;
const emit = (h: SheetHarness, event: Parameters<ReturnType<SheetHarness["fake"]["handlers"]>["directory"]>[0]) =>
  h.step(() => h.fake.handlers().directory(event));

describe("game folder sheet", () => {
  it.each([
    {
      name: "nothing to move into an empty folder",
      plan: plan({ sourceEmpty: true }),
      options: [
        ["move", "off", "There is no installed game to move"],
        ["useExisting", "off", "No game is installed in the new folder"],
        ["redownload", "chosen", "Start with an empty folder and download the game at the next launch"],
      ],
    },
    {
      name: "a target that holds a game",
      plan: plan({ targetEmpty: false, targetHasGame: true }),
      options: [
        ["move", "off", "Only possible into an empty folder"],
        ["useExisting", "chosen", "A game is already installed in the new folder"],
        ["redownload", "off", "The new folder already holds a game"],
      ],
    },
    {
      name: "a game moving into an empty folder",
      plan: plan({}),
      options: [
        ["move", "chosen", "Copy the installed game to the new folder"],
        ["useExisting", "off", "No game is installed in the new folder"],
        ["redownload", "on", "Start with an empty folder and download the game at the next launch"],
      ],
    },
  ])("$name", async ({ plan: first, options: expected }) => {
    await planned(first);
    expect(openSheetName()).toBe("dir");
    expect(byId("dirTarget").textContent).toBe("/games/other");
    expect(byId("dirTarget").title).toBe("/games/other");
    expect(options()).toEqual(expected);
    expect(confirm().disabled).toBe(false);
  });

  it("keeps the choice for the same target, chooses again for a new one, and sends the choice", async () => {
    const { h, replan } = await planned(plan({}));
    await h.step(() => fireEvent.click(radios()[2]));
    await replan(plan({}));
    expect(radios()[2].checked).toBe(true);
    await replan(plan({ target: "/games/third", targetEmpty: false, targetHasGame: true }));
    expect(radios()[1].checked).toBe(true);
    await h.step(() => confirm().click());
    expect(h.fake.callsOf("applyDirectory")).toEqual([["useExisting", "/games/third"]]);
  });

  it("cannot be closed while the folder moves; shows the progress, cancels, and shows a failure with the options again", async () => {
    const { h } = await planned(plan({}));
    const sheet = document.querySelector('section[data-m="dir"]')!;
    expect(sheet.querySelector(".sheet-x")).not.toBeNull();
    await h.step(() => confirm().click());

    expect(sheet.querySelector(".sheet-x")).toBeNull();
    expect(radios()).toEqual([]);
    expect(byId("dirProgress").querySelector(".job-prog-t")!.textContent).toBe("Preparing…");
    await emit(h, { type: "progress", stage: "copying", done: 250, total: 1000 });
    expect(byId("dirProgress").querySelector(".job-prog-t")!.textContent).toBe("Copying files…");
    expect(byId("dirProgress").querySelector(".job-prog-pct")!.textContent).toBe("25%");
    await emit(h, { type: "progress", stage: "moving", done: 0, total: 0 });
    expect(byId("dirProgress").querySelector(".job-prog-pct")).toBeNull();
    expect((byId("dirProgress").querySelector(".job-bar-fill") as HTMLElement).style.width).toBe("100%");

    await h.step(() => fireEvent.keyDown(window, { key: "Escape" }));
    await h.step((app) => app.closeSheet());
    expect(openSheetName()).toBe("dir");
    expect(document.getElementById("dirConfirm")).toBeNull();
    await h.step(() => byId("dirCancel").click());
    expect(h.fake.callsOf("cancelDirectory")).toHaveLength(1);

    await emit(h, { type: "failed", code: "directory.cancelled", detail: null });
    expect(byId("dirError").classList.contains("bad")).toBe(true);
    expect(radios()).toHaveLength(3);
    expect(sheet.querySelector(".sheet-x")).not.toBeNull();

    await h.step(() => confirm().click());
    await emit(h, { type: "finished", result: { oldRootKept: null, cleanupFailed: false }, gameRoot: "/games/other" });
    expect(openSheetName()).toBeNull();
  });

  it("offers nothing to confirm before a plan is known", async () => {
    await renderSheets(<DirectorySheet />, "still&modal=dir");
    expect(openSheetName()).toBe("dir");
    expect(confirm().disabled).toBe(true);
  });
});
