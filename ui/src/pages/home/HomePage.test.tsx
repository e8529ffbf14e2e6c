// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { BootInfo, LaunchEvent, Session, Shot } from "../../service/types";
import { AppProvider, ExtrasProvider } from "../../state";
import { fakeService as bareService, flags, noAccounts, sampleBoot, settle, type FakeService } from "../../state/testkit";
import { HomePage } from "./HomePage";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

/** The fake back end with an empty change list; tests script more on top. */
function fakeService(): FakeService {
  const fake = bareService();
  fake.answer("changelog", () => []);
  return fake;
}

async function renderHome(fake: FakeService, boot: BootInfo = sampleBoot(), query = "still") {
  render(
    <AppProvider service={fake.service} boot={boot} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <ExtrasProvider session={boot.session} flags={flags(query)}>
        <HomePage />
      </ExtrasProvider>
    </AppProvider>,
  );
  await act(settle);
}

const dock = () => document.querySelector(".dock") as HTMLElement;
const mainButton = () => document.querySelector(".dock-main") as HTMLButtonElement;

async function push(fake: FakeService, event: LaunchEvent) {
  await act(async () => {
    fake.handlers().launch(event);
    await settle();
  });
}

function reading() {
  return {
    busy: dock().classList.contains("busy"),
    failed: dock().classList.contains("failed"),
    fill: dock().style.getPropertyValue("--p"),
    title: dock().querySelector(".dock-title-text")?.textContent,
    pct: dock().querySelector(".dock-pct")?.textContent ?? "",
    sub: dock().querySelector(".dock-sub")?.textContent,
  };
}

describe("launch dock", () => {
  it.each<[string, LaunchEvent, Partial<ReturnType<typeof reading>>]>([
    ["the file list fetch", { type: "check", done: 0, total: 0, file: "" }, { busy: true, fill: "0%", pct: "", sub: "Fetching the file list…" }],
    ["a finished check", { type: "check", done: 1280, total: 1280, file: "a.jar" }, { busy: true, fill: "28%", pct: "1,280 / 1,280", sub: "Checked a.jar" }],
    ["a full single-file download", { type: "download", percent: 100, file: "b.jar", done: 3, total: 3 }, { fill: "84%", title: "Downloading game files" }],
    ["a half package download", { type: "package", stage: "download", percent: 50 }, { fill: "37%", pct: "50%", title: "Downloading the game" }],
    ["a half package install", { type: "package", stage: "extract", percent: 50 }, { fill: "87%", title: "Installing the game" }],
    ["the start", { type: "starting" }, { busy: true, fill: "100%", title: "Starting the game" }],
    ["the running game", { type: "running" }, { fill: "0%", title: "Game running" }],
    [
      "a failure",
      { type: "failed", code: "launch.alreadyRunning", detail: null },
      { busy: false, failed: true, fill: "0%", title: "Launch failed", sub: "The game is already starting or running" },
    ],
    ["a cancellation", { type: "failed", code: "launch.cancelled", detail: null }, { busy: false, failed: false, title: "Ready to play" }],
  ])("reads %s", async (_name, event, expected) => {
    const fake = fakeService();
    await renderHome(fake);
    await push(fake, event);
    expect(reading()).toMatchObject(expected);
    expect(dock().querySelector(".dock-sub")?.getAttribute("title")).toBe(reading().sub);
  });

  it("cancels while checking and does nothing while the game starts or runs", async () => {
    const fake = fakeService();
    await renderHome(fake);
    await push(fake, { type: "check", done: 3, total: 9, file: "x" });
    await act(async () => mainButton().click());
    expect(fake.callsOf("cancelLaunch")).toHaveLength(1);
    for (const event of [{ type: "starting" }, { type: "running" }] as LaunchEvent[]) {
      await push(fake, event);
      await act(async () => mainButton().click());
    }
    expect(fake.callsOf("startLaunch")).toHaveLength(0);
    expect(fake.callsOf("cancelLaunch")).toHaveLength(1);
  });

  it("starts from idle and shows the check at once; a refusal returns to idle with a toast", async () => {
    const fake = fakeService();
    fake.answer("startLaunch", () => Promise.reject({ code: "launch.alreadyRunning", detail: null }));
    await renderHome(fake);
    act(() => mainButton().click());
    expect(reading()).toMatchObject({ busy: true, sub: "Fetching the file list…" });
    expect(mainButton().textContent).toContain("Starting…");
    // The dock answers in its own next frame; the launch, a change of the whole page, follows it.
    expect(fake.callsOf("startLaunch")).toEqual([]);
    act(() => mainButton().click());
    await waitFor(() => expect(fake.callsOf("startLaunch")).toEqual([[null]]));
    await act(settle);
    expect(reading()).toMatchObject({ busy: false, title: "Ready to play" });
  });

  it("without an account asks for one instead of starting", async () => {
    const fake = fakeService();
    await renderHome(fake, sampleBoot({ accounts: noAccounts }));
    expect(mainButton().textContent).toContain("Add an account first");
    expect(document.querySelector(".cape-capsule")).toBeNull();
    await act(async () => mainButton().click());
    expect(fake.callsOf("startLaunch")).toHaveLength(0);
    expect(document.documentElement.classList.contains("sheet-open")).toBe(true);
  });

  it("the logs button shows the logs page", async () => {
    const fake = fakeService();
    await renderHome(fake);
    await act(async () => screen.getByRole("button", { name: /Logs/ }).click());
    expect(document.documentElement.dataset.page).toBe("logs");
  });
});

const shot = (n: number): Shot => ({ path: `/shots/${n}.png`, name: `${n}.png`, takenAt: n, bytes: 1 });
const session = (patch: Partial<Session> = {}): Session => ({
  endedAt: 1,
  seconds: 3660,
  code: 0,
  server: null,
  shots: [],
  crash: null,
  ...patch,
});

describe("last-game card", () => {
  it.each([
    ["a session under a minute", session({ seconds: 59 })],
    ["a crash", session({ crash: { cause: "unknown", detail: "", report: null } })],
  ])("is not shown for %s", async (_name, last) => {
    const fake = fakeService();
    await renderHome(fake, sampleBoot({ session: last }));
    expect(document.querySelector(".session-card")).toBeNull();
  });

  it("shows the time and server, four pictures of nine and +5, leads to the screenshots and is closed for good", async () => {
    const fake = fakeService();
    fake.answer("shotThumbnail", (path: string) => `data:${path}`);
    await renderHome(fake, sampleBoot({ session: session({ server: "play.example.net", shots: Array.from({ length: 9 }, (_, n) => shot(n)) }) }));
    const card = document.querySelector(".session-card") as HTMLElement;
    expect(card.querySelector(".session-lines")?.textContent).toBe("Played 1 h 1 minOn play.example.net");
    expect(fake.callsOf("shotThumbnail")).toEqual([0, 1, 2, 3].map((n) => [`/shots/${n}.png`]));
    expect(Array.from(card.querySelectorAll(".session-shots img"), (img) => img.getAttribute("src"))).toEqual(
      [0, 1, 2, 3].map((n) => `data:/shots/${n}.png`),
    );
    expect(card.querySelector(".session-more")?.textContent).toBe("+5");
    expect(card.querySelector(".session-shots")?.getAttribute("title")).toBe("9 screenshots");

    await act(async () => (card.querySelector(".session-shots") as HTMLElement).click());
    expect(document.documentElement.dataset.page).toBe("shots");

    const close = card.querySelector(".session-close") as HTMLElement;
    expect(close.getAttribute("aria-label")).toBe("Close");
    await act(async () => close.click());
    expect(document.querySelector(".session-card")).toBeNull();
    expect(fake.callsOf("ackSession")).toHaveLength(1);
  });

  it("leaves out failed pictures, shows no strip when all fail, and hides while the dock is busy", async () => {
    const fake = fakeService();
    fake.answer("shotThumbnail", () => Promise.reject({ code: "shot.unreadable", detail: null }));
    await renderHome(fake, sampleBoot({ session: session({ shots: [shot(0), shot(1)] }) }));
    expect(document.querySelector(".session-card")).not.toBeNull();
    expect(document.querySelector(".session-shots")).toBeNull();
    await push(fake, { type: "starting" });
    expect(document.querySelector(".session-card")).toBeNull();
  });
});

describe("top of the page", () => {
  it("shows the online chip for a count of 0 and hides it while the count is unknown", async () => {
    const fake = fakeService();
    fake.answer("onlineCount", () => 0);
    await renderHome(fake, sampleBoot(), "");
    const chip = document.querySelector(".online-chip") as HTMLElement;
    expect(chip.querySelector(".odo")?.getAttribute("aria-label")).toBe("0");
    expect(chip.getAttribute("title")).toBe("Players online in Tesk right now");

    cleanup();
    const failing = fakeService();
    failing.answer("onlineCount", () => Promise.reject({ code: "online.failed", detail: null }));
    await renderHome(failing, sampleBoot(), "");
    expect(document.querySelector(".online-chip")).toBeNull();
  });

  it("turns a pending update and an unlinked website into pills; closing the link pill keeps it closed for the account", async () => {
    const fake = fakeService();
    fake.answer("communityStatus", () => ({ mode: "unlinked", capabilities: [], account: null }));
    fake.answer("checkUpdate", () => ({ latestVersion: "2.1.0", required: false }));
    await renderHome(fake);
    const pills = () => Array.from(document.querySelectorAll(".note-pill"), (pill) => [pill.getAttribute("data-note"), pill.className]);
    expect(pills()).toEqual([
      ["update", "note-pill strong"],
      ["bind", "note-pill soft"],
    ]);
    await act(async () => (document.querySelector('[data-note="bind"] .note-main') as HTMLElement).click());
    expect(document.documentElement.classList.contains("sheet-open")).toBe(true);
    await act(async () => (document.querySelector('[data-note="bind"] .note-close') as HTMLElement).click());
    expect(pills()).toEqual([["update", "note-pill strong"]]);

    cleanup();
    await renderHome(fake);
    expect(pills()).toEqual([["update", "note-pill strong"]]);
  });

  it("shows the newest change in its capsule, which leads to the changelog", async () => {
    const fake = fakeService();
    fake.answer("changelog", () => [
      { type: "fix", text: "Faster sign-in" },
      { type: "add", text: "Server list" },
    ]);
    await renderHome(fake);
    const capsule = document.querySelector(".change-capsule") as HTMLElement;
    expect(capsule.textContent).toBe("FixFaster sign-in");
    await act(async () => capsule.click());
    expect(document.documentElement.dataset.page).toBe("changelog");
  });
});
