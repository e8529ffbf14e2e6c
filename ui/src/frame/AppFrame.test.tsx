// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ComponentType } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { buildSettings } from "../build-settings";
import { PRODUCT_VERSION } from "../product";
import type { AccountsView } from "../service/types";
import { PageView } from "../page-parts";
import { AppProvider, ExtrasProvider, pageNames, sheetNames } from "../state";
import { fakeService, flags, sampleBoot, settle, type FakeService } from "../state/testkit";
import { AppFrame, type FrameSlots } from "./AppFrame";
import { WindowHandleContext, type WindowHandle } from "./window-handle";

afterEach(cleanup);
beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-max");
});

function standInsOf<Name extends string>(names: readonly Name[], make: (name: Name) => ComponentType): Record<Name, ComponentType> {
  return Object.fromEntries(names.map((name) => [name, make(name)])) as Record<Name, ComponentType>;
}

// The frame's own parts with a plain stand-in in each slot: a view per page and a marked box per sheet.
const standIns: FrameSlots = {
  StageLayer: () => null,
  StudioStage: () => null,
  DropZone: () => null,
  pages: standInsOf(pageNames, (name) => () => <PageView name={name} />),
  sheets: standInsOf(sheetNames, (name) => () => <div data-m={name} />),
};

function recordingHandle(maximized: boolean) {
  const calls: string[] = [];
  const handle: WindowHandle = {
    minimize: () => void calls.push("minimize"),
    toggleMaximize: () => void calls.push("toggleMaximize"),
    close: () => void calls.push("close"),
    isMaximized: () => Promise.resolve(maximized),
    startDrag: () => void calls.push("startDrag"),
    onStateChange: () => () => {},
  };
  return { handle, calls };
}

async function renderFrame(query: string, options: { fake?: FakeService; handle?: WindowHandle; accounts?: AccountsView } = {}) {
  const fake = options.fake ?? fakeService();
  const boot = sampleBoot(options.accounts ? { accounts: options.accounts } : {});
  const view = render(
    <AppProvider service={fake.service} boot={boot} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <ExtrasProvider session={boot.session} flags={flags(query)}>
        <WindowHandleContext.Provider value={options.handle ?? null}>
          <AppFrame slots={standIns} />
        </WindowHandleContext.Provider>
      </ExtrasProvider>
    </AppProvider>,
  );
  await act(settle);
  return { fake, ...view };
}

const shownViews = (container: HTMLElement) =>
  [...container.querySelectorAll<HTMLElement>(".view")].filter((view) => !view.hidden).map((view) => view.dataset.v);

// Each test renders the frame with its sidebar; on a busy machine that can pass the default 5 s.
describe("AppFrame", { timeout: 30_000 }, () => {
  it("draws the frame in order, marks the boot and shows only the shown page", async () => {
    const { container } = await renderFrame("still&page=logs");
    const stage = container.querySelector("#stage")!;
    expect(stage.getAttribute("data-booted")).toBe(PRODUCT_VERSION);
    const app = stage.querySelector("#app")!;
    // The frame's own places, in order (the slots between them may hold anything).
    const own = ["side", "titlebar", "win glass", "view"];
    expect([...app.children].map((child) => child.id || child.className).filter((name) => own.includes(name))).toEqual([
      "side",
      "titlebar",
      "win glass",
      ...Array(12).fill("view"),
    ]);
    expect([...app.querySelectorAll(".view")].map((view) => (view as HTMLElement).dataset.v)).toEqual([
      "home", "changelog", "logs", "tesk", "configs", "servers", "shots", "packs", "game", "look", "lang", "about",
    ]);
    expect([...stage.children].map((child) => (child as HTMLElement).dataset.m ?? (child.id || child.className))).toEqual([
      "app", "scrim",
      "add", "ms", "update", "dir", "repair-start", "repair-result", "repair-confirm", "repair-run", "repair-done",
      "repair-files", "repair-diag", "bind", "crash", "notice", "backdrop",
      "toasts",
    ]);
    expect(shownViews(container)).toEqual(["logs"]);
    expect(screen.getByText(`v${PRODUCT_VERSION}`)).toBeTruthy();
    expect(container.querySelector(".nav-item.on")?.getAttribute("data-page")).toBe("logs");
    expect(document.documentElement.style.getPropertyValue("--stage-w")).toMatch(/px$/);
  });

  it("goes to a page from the navigation and closes the sheet from the scrim", async () => {
    const { container } = await renderFrame("still&modal=add");
    fireEvent.click(container.querySelector('.nav-item[data-page="changelog"]')!);
    await act(settle);
    expect(container.querySelector(".nav-item.on")?.getAttribute("data-page")).toBe("changelog");
    expect(shownViews(container)).toEqual(["changelog"]);
    expect(document.documentElement.classList.contains("sheet-open")).toBe(true);
    fireEvent.click(container.querySelector("#scrim")!);
    await act(settle);
    expect(document.documentElement.classList.contains("sheet-open")).toBe(false);
  });

  it("folds the Tesk group into a stack with the shown page in front, and keeps it folded", async () => {
    const first = await renderFrame("still&page=servers");
    const title = screen.getByRole("button", { name: "Tesk" });
    expect(title.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(title);
    await act(settle);
    expect(title.getAttribute("aria-expanded")).toBe("false");
    expect(title.getAttribute("title")).toBe("Unfold Tesk");
    expect(localStorage.getItem("tesk.nav.folded")).toBe('["nav.tesk"]');

    const group = first.container.querySelector(".nav-group.folded")!;
    const rows = [...group.querySelectorAll<HTMLElement>(".nav-item")];
    expect(rows.map((row) => row.style.zIndex)).toEqual(["49", "48", "50", "47", "46"]);
    expect(rows.every((row) => row.getAttribute("aria-hidden") === "true" && row.tabIndex === -1)).toBe(true);
    expect(group.querySelector<HTMLElement>(".nav-badge")!.textContent).toBe("+4");
    expect(group.querySelector<HTMLElement>(".nav-badge")!.style.opacity).toBe("1.000");
    const open = screen.getByRole("button", { name: "Unfold Tesk" , hidden: true });
    expect(open.hasAttribute("inert")).toBe(false);

    // Going to "configs" brings its card to the front.
    fireEvent.click(rows[1]);
    await act(settle);
    expect(rows.map((row) => row.style.zIndex)).toEqual(["49", "50", "48", "47", "46"]);
    expect(rows[1].style.getPropertyValue("--content")).toBe("1.000");
    expect(rows[2].style.getPropertyValue("--content")).toBe("0.000");

    // A restart finds the group still folded.
    cleanup();
    const again = await renderFrame("still&page=configs");
    expect(again.container.querySelector(".nav-group.folded .nav-title")!.getAttribute("aria-expanded")).toBe("false");
  });

  it("reads a corrupt folded value as no folded group", async () => {
    localStorage.setItem("tesk.nav.folded", "{oops");
    const { container } = await renderFrame("still");
    expect(container.querySelector(".nav-group.folded")).toBeNull();
  });

  it("drives the window through its handle and marks the root while maximized", async () => {
    const { handle, calls } = recordingHandle(true);
    const { container } = await renderFrame("still", { handle });
    expect(document.documentElement.hasAttribute("data-max")).toBe(true);
    expect(container.querySelector("#winMax")!.getAttribute("aria-label")).toBe("Restore");
    fireEvent.click(container.querySelector("#winMin")!);
    fireEvent.click(container.querySelector("#winMax")!);
    fireEvent.click(container.querySelector("#winClose")!);
    fireEvent.pointerDown(container.querySelector("#titlebar")!, { button: 0, isPrimary: true });
    expect(calls).toEqual(["minimize", "toggleMaximize", "close", "startDrag"]);
  });

  it("opens the sidebar links and shows a failure as an error toast", async () => {
    const fake = fakeService();
    fake.answer("openUrl", (url: string) => {
      if (url.includes("github")) throw { code: "url.refused", detail: null };
      return null;
    });
    const { container } = await renderFrame("still", { fake });
    fireEvent.click(screen.getByRole("button", { name: "Website" }));
    fireEvent.click(screen.getByRole("button", { name: "GitHub" }));
    await act(settle);
    expect(fake.callsOf("openUrl")).toEqual([[buildSettings.websiteUrl], [buildSettings.sourceUrl]]);
    const toasts = container.querySelector(".toasts")!;
    expect(toasts.getAttribute("aria-live")).toBe("polite");
    expect(toasts.querySelectorAll(".toast.error")).toHaveLength(1);
  });

  it("offers signing a failed Microsoft account in again beside the list toggle", async () => {
    const fake = fakeService();
    const accounts: AccountsView = {
      current: "Steve",
      accounts: [
        { name: "Steve", type: "MICROSOFT", state: "failed", skin: null, head: null },
        { name: "Alex", type: "OFFLINE", state: "online", skin: null, head: null },
      ],
      storageFailure: false,
    };
    fake.answer("loginMicrosoft", () => accounts);
    fake.answer("removeAccount", () => ({ ...accounts, accounts: accounts.accounts.slice(0, 1) }));
    const { container } = await renderFrame("still", { fake, accounts });
    const relogin = container.querySelector("#accRelogin")!;
    expect(relogin.getAttribute("title")).toBe("Sign Steve in again");
    expect(relogin.querySelector(".acc-kind.bad")).not.toBeNull();
    const list = container.querySelector("#account-list")!;
    expect(list.hasAttribute("inert")).toBe(true);
    fireEvent.click(container.querySelector("#accToggle")!);
    await act(settle);
    expect(list.hasAttribute("inert")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Remove Alex" }));
    fireEvent.click(relogin);
    await act(settle);
    expect(fake.callsOf("loginMicrosoft")).toEqual([["Steve"]]);
    expect(fake.callsOf("removeAccount")).toEqual([["Alex"]]);
  });
});
