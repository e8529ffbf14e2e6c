// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppProvider } from "../state";
import { fakeService, flags, sampleBoot } from "../state/testkit";
import { ActionBar, magnification } from "./ActionBar";

afterEach(cleanup);

function renderBar(query = "still") {
  const fake = fakeService();
  const view = render(
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <ActionBar />
    </AppProvider>,
  );
  return { fake, view };
}

describe("ActionBar", () => {
  it("offers the fourteen actions in order and marks the picked one", async () => {
    const { view } = renderBar();
    const buttons = [...view.container.querySelectorAll<HTMLButtonElement>(".studio-acts button")];
    expect(buttons.map((b) => b.dataset.action)).toEqual([
      "idle", "walk", "run", "wave", "cheer", "dance", "crouch", "sit", "rummage", "hit", "swim", "fly", "flaunt", "elytra",
    ]);
    expect(buttons.every((b) => b.querySelector("svg.act-ico"))).toBe(true);
    expect(buttons.filter((b) => b.classList.contains("on")).map((b) => b.dataset.action)).toEqual(["idle"]);

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Rummage" })));
    const picked = screen.getByRole("button", { name: "Rummage" });
    expect(picked.classList.contains("on")).toBe(true);
    expect(picked.getAttribute("aria-pressed")).toBe("true");
    expect(picked.title).toBe("Rummage");
  });

  it("hides while the launch dock is busy", () => {
    const { view } = renderBar("still&state=download");
    expect(view.container.querySelector<HTMLElement>(".studio-acts")!.hidden).toBe(true);
  });

  it("magnifies icons near the pointer and leaves far ones alone", () => {
    expect(magnification(0)).toBeCloseTo(1.38);
    expect(magnification(48)).toBeCloseTo(1 + 0.38 * 0.25);
    expect(magnification(-96)).toBe(1);
    expect(magnification(300)).toBe(1);
  });
});
