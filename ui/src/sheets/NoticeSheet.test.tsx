// @vitest-environment happy-dom
import { cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { buildSettings } from "../build-settings";
import { fakeService } from "../state/testkit";
import { NoticeSheet } from "./NoticeSheet";
import { mountSheet, step } from "./testkit";

afterEach(cleanup);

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
});
