// @vitest-environment happy-dom
import { cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { CommunityStatus } from "../../service/types";
import { mountSheet, step } from "../../sheets/testkit";
import { deferred, fakeService, noAccounts, sampleBoot, steve, type FakeService } from "../../state/testkit";
import { TeskPage } from "./TeskPage";

afterEach(cleanup);

const linked: CommunityStatus = {
  mode: "linked",
  capabilities: ["activity_v1"],
  account: { emailHint: "st***@example.com", linkedAt: "2025-09-01T10:00:00Z" },
};

const activity = {
  today: "2026-12-27",
  since: "2025-01-05",
  totalMinutes: 125,
  activeDays: 2,
  days: [
    { date: "2026-12-27", minutes: 45 },
    { date: "2026-12-26", minutes: 80 },
  ],
  hours: [],
};

function community(status: CommunityStatus | Error): FakeService {
  const fake = fakeService();
  fake.answer("communityStatus", () => {
    if (status instanceof Error) throw status;
    return status;
  });
  fake.answer("communityActivity", () => activity);
  return fake;
}

async function showTesk(fake: FakeService, accounts = steve) {
  const mounted = await mountSheet(<TeskPage />, { fake, boot: sampleBoot({ accounts }) });
  await step(() => mounted.app().go("tesk"));
  return mounted;
}

const accountText = () => document.querySelector(".tesk-account")!.textContent;
const figureTexts = () => [...document.querySelectorAll(".tesk-figure-value")].map((figure) => figure.textContent!.replace(/\u00a0/g, " "));

describe("the account block", () => {
  const offlineCurrent = { ...steve, current: "Alex" };
  it.each([
    ["no account", noAccounts, linked, "No account yet", "Add a Microsoft account"],
    ["an offline account", offlineCurrent, linked, "Offline account", "Add a Microsoft account"],
    ["the game running", steve, { mode: "busy", capabilities: [], account: null }, "Not available while the game runs", null],
    ["an unreachable service", steve, new Error("down"), "Can't reach Tesk", null],
    ["no link", steve, { mode: "unlinked", capabilities: [], account: null }, "Not linked yet", "Link account"],
    ["a link", steve, linked, "Linked to st***@example.com", "Open on the website"],
    ["a link without its hint and date", steve, { mode: "linked", capabilities: [], account: {} }, "LinkedLinked with Steve", "Open on the website"],
  ] as const)("shows %s", async (_, accounts, status, text, button) => {
    await showTesk(community(status as CommunityStatus | Error), accounts);
    expect(accountText()).toContain(text);
    if (button) expect(screen.getByRole("button", { name: new RegExp(button) })).toBeTruthy();
  });

  it("names the game account and the link's date, and opens the sheets it offers", async () => {
    await showTesk(community(linked));
    expect(accountText()).toContain("Steve · linked on Sep 1, 2025");

    const unlinked = await showTesk(community({ mode: "unlinked", capabilities: [], account: null }));
    await step(() => document.getElementById("teskBind")!.click());
    expect(unlinked.app().sheet).toBe("bind");
  });

  it("asks for the status again when the unavailable row is clicked", async () => {
    const fake = community(new Error("down"));
    await showTesk(fake);
    const before = fake.callsOf("communityStatus").length;
    fake.answer("communityStatus", () => ({ mode: "unlinked", capabilities: [], account: null }));
    await step(() => screen.getByRole("button", { name: /Can't reach Tesk/ }).click());
    expect(fake.callsOf("communityStatus").length).toBe(before + 1);
    expect(accountText()).toContain("Not linked yet");
  });
});

describe("unlinking", () => {
  const unlinkRow = () => document.querySelector<HTMLButtonElement>(".tesk-unlink")!;

  it("waits for the site window, cancels it on a second click, and stays silent about the closed window", async () => {
    const fake = community(linked);
    const site = deferred<never>();
    fake.answer("unlinkOnSite", () => site.promise);
    fake.answer("bindSiteCancel", () => {
      site.reject({ code: "bind.siteClosed", detail: null });
      return null;
    });
    const mounted = await showTesk(fake);
    const statusCalls = fake.callsOf("communityStatus").length;

    await step(() => unlinkRow().click());
    expect(unlinkRow().textContent).toContain("Waiting for the website");
    await step(() => unlinkRow().click());
    expect(fake.callsOf("unlinkOnSite")).toHaveLength(1);
    expect(fake.callsOf("bindSiteCancel")).toHaveLength(1);
    expect(unlinkRow().textContent).not.toContain("Waiting");
    expect(mounted.toastTexts()).toEqual([]);
    expect(fake.callsOf("communityStatus")).toHaveLength(statusCalls);
  });

  it.each([
    ["an unlink", { unlinked: true }, ["The website account was unlinked"], true],
    ["a window closed without unlinking", { unlinked: false }, [], true],
    ["a window already open", { code: "bind.siteOpen", detail: null }, [], false],
    ["a failure", { code: "bind.siteOpenFailed", detail: null }, ["error"], false],
  ] as const)("after %s it shows %j and reloads the status when answered", async (_, outcome, toasts, reloads) => {
    const fake = community(linked);
    fake.answer("unlinkOnSite", () => {
      if ("code" in outcome) throw outcome;
      fake.answer("communityStatus", () => ({ mode: "unlinked", capabilities: [], account: null }));
      return outcome;
    });
    const mounted = await showTesk(fake);
    const statusCalls = fake.callsOf("communityStatus").length;
    await step(() => unlinkRow().click());
    const shown = mounted.toastTexts();
    if (toasts[0] === "error") expect(shown).toHaveLength(1);
    else expect(shown).toEqual(toasts);
    expect(fake.callsOf("communityStatus").length).toBe(statusCalls + (reloads ? 1 : 0));
    if (reloads) expect(accountText()).toContain("Not linked yet");
  });
});

describe("the activity", () => {
  it("is fetched on each showing, and an answer after leaving is dropped", async () => {
    const fake = community(linked);
    const mounted = await showTesk(fake);
    expect(fake.callsOf("communityActivity")).toHaveLength(1);
    expect(figureTexts()).toEqual(["45 min", "2 h 5 min", "2", "2"]);
    expect(document.querySelectorAll(".tesk-calendar .tesk-day")).toHaveLength(371);
    expect(document.querySelector('[data-date="2026-12-26"]')!.getAttribute("title")).toBe("Dec 26, 2026 · 1 h 20 min");
    expect(document.querySelectorAll(".tesk-bar")).toHaveLength(24);
    expect(document.querySelector(".tesk-since")!.textContent).toBe("Since Jan 5, 2025");

    const late = deferred<typeof activity>();
    fake.answer("communityActivity", () => late.promise);
    await step(() => mounted.app().go("home"));
    await step(() => mounted.app().go("tesk"));
    await step(() => mounted.app().go("home"));
    await step(() => late.resolve({ ...activity, totalMinutes: 9999 }));
    expect(fake.callsOf("communityActivity")).toHaveLength(2);
    expect(figureTexts()[1]).toBe("2 h 5 min");
  });

  it("says so when the first fetch fails, and is absent without the capability", async () => {
    const fake = community(linked);
    fake.answer("communityActivity", () => {
      throw { code: "community.unavailable", detail: null };
    });
    await showTesk(fake);
    expect(document.querySelector(".tesk-activity-block")!.textContent).toContain("Couldn't load your activity");

    cleanup();
    const without = community({ ...linked, capabilities: [] });
    await showTesk(without);
    expect(document.querySelector(".tesk-activity-block")).toBeNull();
    expect(without.callsOf("communityActivity")).toEqual([]);
  });
});
