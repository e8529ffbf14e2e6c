// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BootInfo, Config, MachineInfo } from "../../service/types";
import { AppProvider, ExtrasProvider } from "../../state";
import { fakeService, flags, sampleBoot, sampleConfig, settle, type FakeService } from "../../state/testkit";
import { GamePage } from "./GamePage";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

interface Setup {
  config?: Partial<Config>;
  boot?: Partial<BootInfo>;
  machine?: MachineInfo;
  query?: string;
}

async function renderGame({ config = {}, boot = {}, machine = { totalMemory: 16 * 1024 ** 3, recommendedGb: 4 }, query = "still&page=game" }: Setup = {}) {
  const fake = fakeService();
  fake.answer("machine", () => machine);
  fake.answer("saveConfig", (saved: Config) => saved);
  const info = sampleBoot({ config: { ...sampleConfig, ...config }, ...boot });
  render(
    <AppProvider service={fake.service} boot={info} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <ExtrasProvider session={null} flags={flags(query)}>
        <GamePage />
      </ExtrasProvider>
    </AppProvider>,
  );
  await act(settle);
  return fake;
}

/** The record the debounced save sent last. */
async function savedConfig(fake: FakeService): Promise<Config | undefined> {
  await act(async () => {
    vi.advanceTimersByTime(300);
    await settle();
  });
  return fake.callsOf("saveConfig").at(-1)?.[0] as Config | undefined;
}

const width = () => screen.getByRole("textbox", { name: "Width" }) as HTMLInputElement;
const height = () => screen.getByRole("textbox", { name: "Height" }) as HTMLInputElement;

function type(field: HTMLInputElement, ...keys: string[]) {
  for (const key of keys) fireEvent.change(field, { target: { value: field.value + key } });
}

describe("window size", () => {
  it("keeps typed digits only and completes a width at 16:9 on Enter", async () => {
    const fake = await renderGame();
    type(width(), "1", "2", "a", "3");
    expect(width().value).toBe("123");
    fireEvent.change(width(), { target: { value: "" } });
    type(width(), "1", "2", "8", "0");
    fireEvent.keyDown(width(), { key: "Enter" });
    expect(height().value).toBe("720");
    expect(await savedConfig(fake)).toMatchObject({ windowWidth: 1280, windowHeight: 720 });
    expect(screen.getByRole("button", { name: "Default size" })).toBeTruthy();
  });

  it("stores 0 x 0 when a side is emptied, and the default-size button clears both", async () => {
    const fake = await renderGame({ config: { windowWidth: 1600, windowHeight: 900 } });
    fireEvent.change(height(), { target: { value: "" } });
    fireEvent.blur(height());
    expect([width().value, height().value]).toEqual(["", ""]);
    expect(await savedConfig(fake)).toMatchObject({ windowWidth: 0, windowHeight: 0 });
    expect(screen.queryByRole("button", { name: "Default size" })).toBeNull();

    type(height(), "7", "2", "0");
    fireEvent.blur(height());
    expect(width().value).toBe("1280");
    fireEvent.click(screen.getByRole("button", { name: "Default size" }));
    expect(await savedConfig(fake)).toMatchObject({ windowWidth: 0, windowHeight: 0 });
  });
});

describe("memory", () => {
  const slider = () => screen.getByRole("slider", { name: "Memory for the game" });

  it("offers the recommendation only while the setting differs from it", async () => {
    await renderGame({ config: { memoryGb: 4 } });
    expect(screen.getByText("This PC has 16 GB · recommended 4 GB")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Use recommended" })).toBeNull();
    expect(document.querySelector(".ticks .rec")?.textContent).toBe("4");

    fireEvent.keyDown(slider(), { key: "ArrowLeft" });
    expect(slider().getAttribute("aria-valuenow")).toBe("3");
    fireEvent.click(screen.getByRole("button", { name: "Use recommended" }));
    expect(slider().getAttribute("aria-valuenow")).toBe("4");
  });

  it("names only the recommendation when the total is unknown, and nothing when the machine is unknown", async () => {
    await renderGame({ machine: { totalMemory: null, recommendedGb: 2 } });
    expect(screen.getByText("Recommended 2 GB")).toBeTruthy();
    cleanup();
    const fake = fakeService();
    fake.answer("machine", () => Promise.reject({ code: "unknown", detail: null }));
    render(
      <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still&page=game")}>
        <ExtrasProvider session={null} flags={flags("still&page=game")}>
          <GamePage />
        </ExtrasProvider>
      </AppProvider>,
    );
    await act(settle);
    expect(document.querySelector(".advice")).toBeNull();
    expect(document.querySelector(".ticks .rec")).toBeNull();
  });

  it("holds 8 when dragged past the right end, stretching the thumb by less than 18 px, and snaps back on release", async () => {
    const fake = await renderGame({ config: { memoryGb: 2 }, query: "page=game" });
    const element = slider();
    element.getBoundingClientRect = () => ({ left: 100, top: 0, width: 440, height: 36, right: 540, bottom: 36, x: 100, y: 0, toJSON: () => ({}) });
    const thumb = () => element.querySelector("b") as HTMLElement;

    fireEvent.pointerDown(element, { clientX: 300, button: 0, pointerId: 1 });
    // 80 design pixels past the track's end (100 + 20 + 400)
    fireEvent.pointerMove(element, { clientX: 600, pointerId: 1 });
    expect(element.getAttribute("aria-valuenow")).toBe("8");
    expect(Number(thumb().dataset.stretch)).toBeCloseTo(18 * (1 - Math.exp(-80 / 43.2)), 2);

    fireEvent.pointerMove(element, { clientX: 2400, pointerId: 1 });
    fireEvent.pointerUp(element, { clientX: 2400, pointerId: 1 });
    expect(thumb().dataset.stretch).toBeUndefined();
    expect(element.classList.contains("drag")).toBe(false);
    expect((await savedConfig(fake))?.memoryGb).toBe(8);
  });
});

describe("maintenance, folder and reset", () => {
  it("keeps the beta switch disabled until the channel call ends and shows its rejection", async () => {
    const fake = await renderGame();
    let fail!: (failure: unknown) => void;
    fake.answer("setGameChannel", () => new Promise((_ok, no) => (fail = no)));
    const beta = screen.getByRole("switch", { name: "Beta game builds" }) as HTMLButtonElement;
    fireEvent.click(beta);
    expect(fake.callsOf("setGameChannel")).toEqual([["beta"]]);
    expect(beta.disabled).toBe(true);
    await act(async () => {
      fail({ code: "config.saveFailed", detail: "disk full" });
      await settle();
    });
    expect(beta.disabled).toBe(false);
    expect(beta.getAttribute("aria-checked")).toBe("false");
  });

  it("offers no folder change while the folder is set from outside", async () => {
    await renderGame({ boot: { gameRoot: "/elsewhere", defaultRoot: "/games/tesk", rootOverridden: true } });
    expect(screen.getByText("The game folder is set by a launch option")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Change…" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Use the default folder" })).toBeNull();
    cleanup();
    const fake = await renderGame({ boot: { gameRoot: "/elsewhere", defaultRoot: "/games/tesk" } });
    fireEvent.click(screen.getByRole("button", { name: "Use the default folder" }));
    expect(fake.callsOf("planDirectory")).toEqual([[null]]);
  });

  it("stores the Java arguments on leaving the field, and a reset drops the waiting save and shows the answered settings", async () => {
    const fake = await renderGame({ config: { gameChannel: "beta", language: "en_us" } });
    const jvm = screen.getByRole("textbox", { name: "Advanced" }) as HTMLInputElement;
    fireEvent.change(jvm, { target: { value: "-XX:+UseG1GC" } });
    fireEvent.blur(jvm);
    fireEvent.change(screen.getByRole("textbox", { name: "Window title" }), { target: { value: "My game" } });

    // The back end keeps language, game folder and channels and resets the rest.
    const reset: Config = { ...sampleConfig, memoryGb: 2, glassStrength: 70, language: "en_us", gameChannel: "beta", gameRoot: "/games/tesk" };
    fake.answer("resetSettings", () => reset);
    fireEvent.click(screen.getByRole("button", { name: "Reset all settings" }));
    await act(settle);
    expect(await savedConfig(fake)).toBeUndefined();
    expect(jvm.value).toBe("");
    expect((screen.getByRole("textbox", { name: "Window title" }) as HTMLInputElement).value).toBe("");
    expect(screen.getByRole("slider", { name: "Memory for the game" }).getAttribute("aria-valuenow")).toBe("2");
    expect(screen.getByRole("switch", { name: "Beta game builds" }).getAttribute("aria-checked")).toBe("true");
  });
});
