// @vitest-environment happy-dom
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred, fakeService, type FakeService } from "../state/testkit";
import { BindSheet } from "./BindSheet";
import { mountSheet, step } from "./testkit";

afterEach(cleanup);

function linkService(state: "linked" | "unlinked" | "unsupported" = "unlinked"): FakeService {
  const fake = fakeService();
  fake.answer("bindBegin", () => ({ state }));
  fake.answer("communityStatus", () => ({ mode: "unlinked", capabilities: [], account: null }));
  return fake;
}

async function openBind(fake: FakeService) {
  const mounted = await mountSheet(<BindSheet />, { fake });
  await step(() => mounted.app().openSheet("bind"));
  return mounted;
}

const sheetText = () => document.querySelector('[data-m="bind"] .sheet-body')!.textContent;
const codeField = () => document.querySelector<HTMLInputElement>(".link-code")!;
const codeTab = () => step(() => screen.getByRole("tab", { name: "Link code" }).click());

describe("the link sheet", () => {
  it("goes straight to done for a linked account and reloads the community status", async () => {
    const fake = linkService("linked");
    const mounted = await mountSheet(<BindSheet />, { fake });
    const statusBefore = fake.callsOf("communityStatus").length;
    await step(() => mounted.app().openSheet("bind"));
    expect(sheetText()).toContain("Linked");
    expect(fake.callsOf("communityStatus").length).toBe(statusBefore + 1);
    expect(mounted.toastTexts()).toEqual(["Linked to "]);

    await step(() => screen.getByRole("button", { name: "Done" }).click());
    expect(fake.callsOf("bindCancel")).toEqual([]);
  });

  it("cancels the link when closed while the site window is open", async () => {
    const fake = linkService();
    const site = deferred<never>();
    fake.answer("bindSite", () => site.promise);
    fake.answer("bindSiteCancel", () => {
      site.reject({ code: "bind.siteClosed", detail: null });
      return null;
    });
    const mounted = await openBind(fake);

    await step(() => document.getElementById("bindGo")!.click());
    expect(fake.callsOf("bindSite")).toEqual([[false]]);
    expect(sheetText()).toContain("Waiting for the website window");
    expect((document.getElementById("bindGo") as HTMLButtonElement).disabled).toBe(true);

    // A closed site window is silent and gives the buttons back.
    await step(() => screen.getByRole("button", { name: "Cancel" }).click());
    expect(document.querySelector('[data-m="bind"] [role="alert"]')).toBeNull();
    expect((document.getElementById("bindGo") as HTMLButtonElement).disabled).toBe(false);

    await step(() => document.getElementById("bindGo")!.click());
    await step(() => mounted.app().closeSheet());
    expect(fake.callsOf("bindCancel")).toHaveLength(1);
  });

  it("checks a link code before sending it as typed, then confirms the previewed account", async () => {
    const fake = linkService();
    fake.answer("bindCodePreview", () => ({ accountHint: "s***@mail.test" }));
    fake.answer("bindCodeConfirm", () => ({ accountHint: "s***@mail.test" }));
    const mounted = await openBind(fake);
    await codeTab();

    fireEvent.change(codeField(), { target: { value: "wxyz-2345-mnp" } });
    await step(() => fireEvent.keyDown(codeField(), { key: "Enter" }));
    expect(fake.callsOf("bindCodePreview")).toEqual([]);
    expect(screen.getByRole("alert").textContent).toContain("link code is wrong");

    fireEvent.change(codeField(), { target: { value: "wxyz-2345-mnpq" } });
    expect(codeField().value).toBe("WXYZ-2345-MNPQ");
    expect(codeField().maxLength).toBe(20);
    await step(() => screen.getByRole("button", { name: "Next" }).click());
    expect(fake.callsOf("bindCodePreview")).toEqual([["WXYZ-2345-MNPQ"]]);
    expect(sheetText()).toContain("This code links to s***@mail.test");

    await step(() => screen.getByRole("button", { name: "Link" }).click());
    expect(sheetText()).toContain("Steve is now linked to s***@mail.test");
    await step(() => mounted.app().closeSheet());
    expect(fake.callsOf("bindCancel")).toEqual([]);
  });

  it("restarts the link connection when it dropped and keeps the failure in the sheet", async () => {
    const fake = linkService();
    fake.answer("bindCodePreview", () => Promise.reject({ code: "bind.closed", detail: null }));
    const mounted = await openBind(fake);
    await codeTab();
    fireEvent.change(codeField(), { target: { value: "WXYZ2345MNPQ" } });
    await step(() => screen.getByRole("button", { name: "Next" }).click());
    expect(fake.callsOf("bindBegin")).toHaveLength(2);
    expect(screen.getByRole("alert").textContent).toBe("The connection dropped. Please try again");
    expect(mounted.toastTexts()).toEqual([]);

    // Closing resets the form: the next opening starts on the site tab with no error.
    await step(() => mounted.app().closeSheet());
    await step(() => mounted.app().openSheet("bind"));
    expect(document.getElementById("bindGo")).not.toBeNull();
    expect(document.querySelector('[data-m="bind"] [role="alert"]')).toBeNull();
  });

  it("shows a failed start with one close button", async () => {
    const fake = fakeService();
    fake.answer("bindBegin", () => Promise.reject({ code: "bind.unsupported", detail: null }));
    await openBind(fake);
    expect(sheetText()).toContain("link accounts from the launcher yet");
    expect(document.querySelectorAll('[data-m="bind"] .sheet-actions button')).toHaveLength(1);
  });
});
