// @vitest-environment happy-dom
import { cleanup, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { steve } from "../state/testkit";
import { AddSheet } from "./AddSheet";
import { mountSheet, step } from "./testkit";

afterEach(cleanup);

const nick = () => document.getElementById("nick") as HTMLInputElement;
const press = (id: string) => step(() => document.getElementById(id)!.click());

describe("the add account sheet", () => {
  it.each(["ab", "Steve!", "   "])("refuses %j without a request", async (name) => {
    const mounted = await mountSheet(<AddSheet />);
    await step(() => mounted.app().openSheet("add"));
    fireEvent.change(nick(), { target: { value: name } });
    await press("offlineLogin");
    expect(mounted.fake.callsOf("addOffline")).toEqual([]);
    expect(mounted.toastTexts()).toEqual(["Names need 3 to 16 letters, numbers or underscores"]);
    expect(mounted.app().sheet).toBe("add");
    // The field says so too, and keeps the focus, until the name changes.
    expect(nick().getAttribute("aria-invalid")).toBe("true");
    expect(nick().closest(".sheet-field")!.classList.contains("bad")).toBe(true);
    expect(document.activeElement).toBe(nick());
    fireEvent.change(nick(), { target: { value: `${name}x` } });
    expect(nick().getAttribute("aria-invalid")).toBe("false");
  });

  it("adds a valid name with the picked skin by Enter, closes and forgets the form", async () => {
    const mounted = await mountSheet(<AddSheet />);
    mounted.fake.answer("pickSkin", () => ({ path: "/skins/steve.png", name: "steve.png" }));
    mounted.fake.answer("addOffline", () => ({ ...steve, current: "Steve_01" }));
    await step(() => mounted.app().openSheet("add"));
    expect(nick().maxLength).toBe(16);

    await press("pickSkin");
    expect(document.getElementById("pickSkin")!.textContent).toContain("steve.png");
    fireEvent.change(nick(), { target: { value: " Steve_01 " } });
    await step(() => fireEvent.keyDown(nick(), { key: "Enter" }));

    expect(mounted.fake.callsOf("addOffline")).toEqual([["Steve_01", "/skins/steve.png"]]);
    expect(mounted.app().sheet).toBeNull();
    expect(nick().value).toBe("");
    expect(document.getElementById("pickSkin")!.textContent).toContain("Default skin");
  });

  it("keeps the chosen skin when the picker is dismissed and shows a picker failure", async () => {
    const mounted = await mountSheet(<AddSheet />);
    const answers = [() => ({ path: "/a.png", name: "a.png" }), () => null, () => Promise.reject({ code: "skin.unreadable", detail: null })];
    mounted.fake.answer("pickSkin", () => answers.shift()!());
    await step(() => mounted.app().openSheet("add"));
    await press("pickSkin");
    await press("pickSkin");
    await press("pickSkin");
    expect(document.getElementById("pickSkin")!.textContent).toContain("a.png");
    expect(mounted.app().toasts.map((toast) => toast.kind)).toEqual(["error"]);
  });

  it("turns to the Microsoft sign-in for a new account", async () => {
    const mounted = await mountSheet(<AddSheet />);
    mounted.fake.answer("loginMicrosoft", () => new Promise(() => {}));
    await step(() => mounted.app().openSheet("add"));
    await press("msLogin");
    expect(mounted.fake.callsOf("loginMicrosoft")).toEqual([[null]]);
    expect(mounted.app().sheet).toBe("ms");
  });
});
