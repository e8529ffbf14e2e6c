// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PACK_INSTALLED_EVENT } from "../../drop";
import { ToastStack } from "../../frame";
import type { PackEntry } from "../../service/types";
import { AppProvider } from "../../state";
import { fakeService, flags, sampleBoot, settle } from "../../state/testkit";
import { PacksPage } from "./PacksPage";

afterEach(cleanup);

const entry = (id: string, enabled: number | null, extra: Partial<PackEntry> = {}): PackEntry => ({
  id,
  description: "",
  format: 1,
  icon: null,
  folder: false,
  bytes: 2048,
  enabled,
  ...extra,
});

const rowIds = () => Array.from(document.querySelectorAll<HTMLElement>(".pack-row"), (row) => row.dataset.pack);
const selectedId = () => document.querySelector<HTMLElement>(".pack-row.on")?.dataset.pack;
const useButton = () => document.querySelector<HTMLButtonElement>(".pack-use")!;

function mount(lists: PackEntry[][]) {
  const fake = fakeService();
  let asked = 0;
  fake.answer("packList", () => lists[Math.min(asked++, lists.length - 1)]);
  fake.answer("packUse", (pack: string | null) => [entry("a.zip", pack === "a.zip" ? 0 : null), entry("b", null, { folder: true })]);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  render(
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still&page=packs")}>
      <PacksPage />
      <ToastStack />
    </AppProvider>,
  );
  return fake;
}

describe("PacksPage", () => {
  it("lists the packs under the game's own look and switches the pack in use without WebGL", async () => {
    const fake = mount([[entry("a.zip", null, { description: "§aGreen" }), entry("b", null, { folder: true, format: 3 })]]);
    await act(settle);
    expect(rowIds()).toEqual(["", "a.zip", "b"]);
    expect(screen.getByText("2.0 KB")).toBeTruthy();
    expect(screen.getByText("Green").style.color).toBe("#55ff55");
    // Loading three.js takes a moment; then the renderer finds no WebGL.
    expect(await screen.findByText("The preview needs WebGL, which isn't available here", {}, { timeout: 10_000 })).toBeTruthy();
    expect(useButton().disabled).toBe(true);

    await act(async () => {
      (document.querySelector('.pack-row[data-pack="a.zip"]') as HTMLElement).click();
      await settle();
    });
    expect(useButton().textContent).toBe("Use this pack");
    await act(async () => {
      useButton().click();
      await settle();
    });
    expect(fake.callsOf("packUse")).toEqual([["a.zip"]]);
    expect(useButton().disabled).toBe(true);
    expect(screen.getByText("a will be used at the next start")).toBeTruthy();
  }, 30_000);

  it("selects an installed pack and falls back to vanilla when the selected one is gone", async () => {
    mount([[entry("a.zip", null)], [entry("a.zip", null), entry("new.zip", null)], [entry("a.zip", null)]]);
    await act(settle);
    await act(async () => {
      window.dispatchEvent(new CustomEvent(PACK_INSTALLED_EVENT, { detail: "new.zip" }));
      await settle();
    });
    expect(selectedId()).toBe("new.zip");
    await act(async () => {
      window.dispatchEvent(new CustomEvent(PACK_INSTALLED_EVENT, { detail: "other.zip" }));
      await settle();
    });
    expect(rowIds()).toEqual(["", "a.zip"]);
    expect(selectedId()).toBe("");
  }, 30_000);
});
