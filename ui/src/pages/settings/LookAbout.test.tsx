// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { buildSettings } from "../../build-settings";
import { PRODUCT_VERSION } from "../../product";
import type { BootInfo, Config, UpdateInfo } from "../../service/types";
import { AppProvider, ExtrasProvider } from "../../state";
import { deferred, fakeService, flags, sampleBoot, sampleConfig, settle, type FakeService } from "../../state/testkit";
import { AboutPage } from "./AboutPage";
import { repositoryName } from "./about-links";
import { LangPage } from "./LangPage";
import { LookPage } from "./LookPage";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function renderPage(page: "look" | "about" | "lang", fake: FakeService, boot: Partial<BootInfo> = {}, config: Partial<Config> = {}) {
  const query = `still&page=${page}`;
  const Page = { look: LookPage, about: AboutPage, lang: LangPage }[page];
  render(
    <AppProvider
      service={fake.service}
      boot={sampleBoot({ config: { ...sampleConfig, ...config }, ...boot })}
      assets={{ defaultSkin: "s", defaultHead: "h" }}
      flags={flags(query)}
    >
      <ExtrasProvider session={null} flags={flags(query)}>
        <Page />
      </ExtrasProvider>
    </AppProvider>,
  );
  await act(settle);
}

describe("look page", () => {
  it("marks the current theme and changes it on a click", async () => {
    await renderPage("look", fakeService());
    const tiles = Array.from(document.querySelectorAll(".themes > .th .th-label"));
    expect(tiles.map((tile) => tile.textContent)).toEqual(["Dark", "Light", "Blue", "Midnight", "Purple", "Ocean", "Sakura"]);
    const current = () => document.querySelector(".th.on .th-label")?.textContent;
    expect(current()).toBe("Dark");
    fireEvent.click(screen.getByRole("button", { name: /Ocean/ }));
    expect(current()).toBe("Ocean");
  });

  it("steps the glass slider by ten within 0 to 200", async () => {
    await renderPage("look", fakeService(), {}, { glassStrength: 190 });
    const glass = screen.getByRole("slider", { name: "Glass strength" });
    fireEvent.keyDown(glass, { key: "ArrowUp" });
    fireEvent.keyDown(glass, { key: "ArrowUp" });
    expect(glass.getAttribute("aria-valuenow")).toBe("200");
    expect(screen.getByText("200%", { selector: ".slider-value" })).toBeTruthy();
  });

  it("opens the backdrop sheet only when a picture was chosen, then offers reset and placing", async () => {
    const fake = fakeService();
    const answers: Array<string | null> = [null, "data:image/png;base64,AAAA"];
    fake.answer("backdropSet", () => answers.shift() ?? null);
    await renderPage("look", fake);
    const pick = () => screen.getByRole("button", { name: "Choose…" });

    fireEvent.click(pick());
    await act(settle);
    expect(screen.getByText("Built-in picture")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Place the player/ })).toBeNull();

    fireEvent.click(pick());
    await act(settle);
    expect(fake.callsOf("backdropSet")).toEqual([[null], [null]]);
    expect(screen.getByText("Your picture")).toBeTruthy();
    expect(document.documentElement.classList.contains("sheet-open")).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: /Use the built-in picture/ }));
    await act(settle);
    expect(fake.callsOf("backdropClear")).toHaveLength(1);
    expect(screen.getByText("Built-in picture")).toBeTruthy();
  });
});

describe("language page", () => {
  it("lists the languages in their own names and switches every text at once", async () => {
    await renderPage("lang", fakeService());
    const rows = () => Array.from(document.querySelectorAll(".row.lang"), (row) => row.querySelector(".row-label")?.textContent);
    expect(rows()).toEqual(["简体中文", "繁體中文", "English", "日本語"]);
    expect(document.querySelector(".row.lang.on .row-label")?.textContent).toBe("English");
    fireEvent.click(screen.getByRole("button", { name: /日本語/ }));
    expect(document.querySelector(".row.lang.on .row-label")?.textContent).toBe("日本語");
    expect(document.querySelector(".settings-title")?.textContent).toBe("言語");
    expect(screen.getByRole("button", { name: /English/ }).querySelector(".row-hint")?.textContent).toBe("英語");
  });
});

describe("about page", () => {
  it.each([
    ["windows-x64", "stable", "Minecraft launcher for Windows x64", `v${PRODUCT_VERSION}`],
    ["linux-x64", "beta", "Minecraft launcher for Linux x64", `v${PRODUCT_VERSION} Beta`],
    ["freebsd-x64", "stable", "Minecraft launcher for freebsd-x64", `v${PRODUCT_VERSION}`],
  ] as const)("on %s (%s build) reads %j with %j", async (platform, channel, subtitle, badge) => {
    await renderPage("about", fakeService(), { platform, launcherBuildChannel: channel });
    expect(screen.getByText(subtitle)).toBeTruthy();
    expect(document.querySelector(".about-version")?.textContent).toBe(badge);
  });

  it("locks the channel switch and the check together while either runs, and while an update downloads", async () => {
    const fake = fakeService();
    const check = deferred<UpdateInfo | null>();
    fake.answer("checkUpdate", () => check.promise);
    await renderPage("about", fake);
    const beta = screen.getByRole("switch", { name: "Beta launcher builds" }) as HTMLButtonElement;
    const checkRow = screen.getByRole("button", { name: "Check for updates" }) as HTMLButtonElement;

    fireEvent.click(checkRow);
    expect([beta.disabled, checkRow.disabled]).toEqual([true, true]);
    await act(async () => {
      check.resolve(null);
      await settle();
    });
    expect([beta.disabled, checkRow.disabled]).toEqual([false, false]);

    fake.answer("setLauncherChannel", (channel: string) => channel);
    fake.answer("checkUpdate", () => null);
    fireEvent.click(beta);
    await act(settle);
    expect(fake.callsOf("setLauncherChannel")).toEqual([["beta"]]);
    expect(beta.getAttribute("aria-checked")).toBe("true");

    await act(async () => {
      fake.handlers().update({ type: "progress", percent: 40, done: 4, total: 10 });
      await settle();
    });
    expect([beta.disabled, checkRow.disabled]).toEqual([true, true]);
    await act(async () => {
      fake.handlers().update({ type: "cancelled" });
      await settle();
    });
    expect([beta.disabled, checkRow.disabled]).toEqual([false, false]);
  });

  it("lists the credit links and opens them with open_url", async () => {
    const fake = fakeService();
    fake.answer("openUrl", () => Promise.reject({ code: "url.notAllowed", detail: null }));
    await renderPage("about", fake);
    const rows = Array.from(document.querySelectorAll(".row.act .row-label"), (label) => label.textContent);
    expect(rows.slice(-3)).toEqual(["Website", "Source code", "Cloud services"]);
    expect(screen.getByText(repositoryName(buildSettings.clientSourceUrl))).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Source code/ }));
    await act(settle);
    expect(fake.callsOf("openUrl")).toEqual([[buildSettings.clientSourceUrl]]);
  });
});
