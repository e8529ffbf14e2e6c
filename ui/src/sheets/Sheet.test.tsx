// @vitest-environment happy-dom
import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred, fakeService } from "../state/testkit";
import { MsSheet } from "./MsSheet";
import { Sheet } from "./Sheet";
import { mountSheet, step } from "./testkit";

afterEach(cleanup);

const card = (name: string) => document.querySelector<HTMLElement>(`section.sheet[data-m="${name}"]`)!;

function countingSheets(closed: string[]) {
  return (
    <>
      <Sheet name="add" width={480} title="add.title" onClosed={() => closed.push("add")}>
        <p>form</p>
      </Sheet>
      <Sheet name="bind" width={500} title="bind.title" onClosed={() => closed.push("bind")} />
    </>
  );
}

describe("the sheet frame", () => {
  it("is open exactly while the state names it, with its width, title and close button", async () => {
    const mounted = await mountSheet(countingSheets([]));
    expect(card("add").hidden).toBe(true);
    await step(() => mounted.app().openSheet("add"));
    expect(card("add").hidden).toBe(false);
    expect(card("add").style.width).toBe("480px");
    expect(screen.getByRole("dialog", { name: "Add account" })).toBe(card("add"));
    await step(() => screen.getByRole("button", { name: "Close" }).click());
    expect(mounted.app().sheet).toBeNull();
    expect(card("add").hidden).toBe(true);
  });

  it("leaves before it hides and runs on-closed once; opened again while leaving it stays", async () => {
    const closed: string[] = [];
    const mounted = await mountSheet(countingSheets(closed), { query: "" });
    await step(() => mounted.app().openSheet("add"));

    await step(() => mounted.app().closeSheet());
    expect(card("add").hidden).toBe(false);
    expect(card("add").inert).toBe(true);
    await step(() => mounted.app().openSheet("add"));
    expect(card("add").inert).toBe(false);

    await step(() => mounted.app().closeSheet());
    await waitFor(() => expect(card("add").hidden).toBe(true));
    expect(closed).toEqual(["add"]);
  });

  it("is cut off at once, with on-closed, when another sheet takes its place", async () => {
    const closed: string[] = [];
    const mounted = await mountSheet(countingSheets(closed), { query: "" });
    await step(() => mounted.app().openSheet("add"));
    await step(() => mounted.app().openSheet("bind"));
    expect(card("add").hidden).toBe(true);
    expect(closed).toEqual(["add"]);

    // A sheet still leaving is cut off the same way.
    await step(() => mounted.app().closeSheet());
    await step(() => mounted.app().openSheet("add"));
    expect(card("bind").hidden).toBe(true);
    expect(closed).toEqual(["add", "bind"]);
  });

  it("gives the Microsoft sheet no close button; Escape still cancels the sign-in without a toast", async () => {
    const fake = fakeService();
    const login = deferred<never>();
    fake.answer("loginMicrosoft", () => login.promise);
    fake.answer("cancelLogin", () => {
      login.reject({ code: "login.cancelled", detail: null });
      return null;
    });
    const mounted = await mountSheet(<MsSheet />, { fake });
    await step(() => void mounted.app().loginMicrosoft(null));
    expect(card("ms").hidden).toBe(false);
    expect(card("ms").querySelector(".sheet-x")).toBeNull();

    await step(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    await act(async () => {});
    expect(fake.callsOf("cancelLogin")).toHaveLength(1);
    expect(mounted.app().sheet).toBeNull();
    expect(mounted.toastTexts()).toEqual([]);
  });

  it("names the account being signed in again", async () => {
    const fake = fakeService();
    fake.answer("loginMicrosoft", () => new Promise(() => {}));
    const mounted = await mountSheet(<MsSheet />, { fake });
    await step(() => void mounted.app().loginMicrosoft("Steve"));
    expect(card("ms").querySelector("h3")!.textContent).toBe("Sign Steve in again");
  });
});
