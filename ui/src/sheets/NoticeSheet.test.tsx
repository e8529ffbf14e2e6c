// @vitest-environment happy-dom
import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildSettings } from "../build-settings";
import { fakeService } from "../state/testkit";
import { NoticeSheet } from "./NoticeSheet";
import { mountSheet, step } from "./testkit";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("the announcement sheet", () => {
  it("shows the body without blocks, opens its web page and is dismissed when closed", async () => {
    const fake = fakeService();
    const notice = { id: "n 1", title: "Winter event", summary: "short", body: "The <b>long</b> text", popupVersion: 2, blocks: [] };
    fake.answer("announcements", () => ({ items: [{ id: "n 1", popupVersion: 2 }] }));
    fake.answer("announcement", () => notice);
    const mounted = await mountSheet(<NoticeSheet />, { fake, query: "" });
    await waitFor(() => expect(mounted.app().sheet).toBe("notice"), { timeout: 3000 });

    const body = document.querySelector('[data-m="notice"] .notice-text')!;
    expect(body.textContent).toBe("The <b>long</b> text");
    await step(() => screen.getByRole("button", { name: /Read on the website/ }).click());
    const site = buildSettings.websiteUrl.replace(/\/$/, "");
    expect(fake.callsOf("openUrl")).toEqual([[`${site}/announcements/detail/?id=n%201`]]);

    await step(() => screen.getByRole("button", { name: "Got it" }).click());
    await waitFor(() => expect(localStorage.getItem("tesk.dismissed") ?? "").toContain("notice:n 1:2"));
  });

  it("is dismissed as it closes, while its exit has not finished, and keeps drawing the notice until then", async () => {
    // A page drawing a few frames a second may finish the exit late: a motion that never finishes.
    const stalled = { cancel() {}, addEventListener() {}, finished: new Promise(() => {}), effect: null } as unknown as Animation;
    vi.spyOn(HTMLElement.prototype, "animate").mockImplementation(() => stalled);
    const fake = fakeService();
    fake.answer("announcements", () => ({ items: [{ id: "n 2", popupVersion: 1 }] }));
    fake.answer("announcement", () => ({ id: "n 2", title: "Spring event", body: "text", popupVersion: 1, blocks: [] }));
    const mounted = await mountSheet(<NoticeSheet />, { fake, query: "" });
    await waitFor(() => expect(mounted.app().sheet).toBe("notice"), { timeout: 3000 });

    await step(() => screen.getByRole("button", { name: "Got it" }).click());
    expect(localStorage.getItem("tesk.dismissed") ?? "").toContain("notice:n 2:1");
    expect(document.querySelector('[data-m="notice"] .notice-heading')?.textContent).toBe("Spring event");
    await act(() => new Promise((resolve) => setTimeout(resolve, 1200)));
    expect(mounted.app().sheet).toBeNull();
  });
});
