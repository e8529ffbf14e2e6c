// @vitest-environment happy-dom
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { sampleBoot, sampleConfig } from "../state/testkit";
import { BackdropSheet } from "./BackdropSheet";
import { mountSheet, step } from "./testkit";

afterEach(cleanup);

const mark = () => document.querySelector<HTMLElement>(".placer-mark")!;

function placerAt(left: number, top: number, width: number, height: number): HTMLElement {
  const placer = document.querySelector<HTMLElement>(".placer")!;
  placer.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) });
  return placer;
}

describe("the backdrop sheet", () => {
  it("starts at the saved point, follows the held pointer within the margins and saves on use", async () => {
    const boot = sampleBoot({ config: { ...sampleConfig, backdropFootX: 0.3, backdropFootY: 0.7 } });
    const mounted = await mountSheet(<BackdropSheet />, { boot });
    await step(() => mounted.app().openSheet("backdrop"));
    expect([mark().style.left, mark().style.top]).toEqual(["30%", "70%"]);

    const placer = placerAt(100, 50, 400, 200);
    fireEvent.pointerMove(placer, { clientX: 300, clientY: 150, pointerId: 1, isPrimary: true });
    expect(mark().style.left).toBe("30%");
    fireEvent.pointerDown(placer, { clientX: 200, clientY: 100, button: 0, pointerId: 1, isPrimary: true });
    expect([mark().style.left, mark().style.top]).toEqual(["25%", "25%"]);
    fireEvent.pointerMove(placer, { clientX: 900, clientY: 0, pointerId: 1, isPrimary: true });
    expect([mark().style.left, mark().style.top]).toEqual(["95%", "5%"]);
    fireEvent.pointerUp(placer, { pointerId: 1 });

    // Cancel keeps the setting, and the next opening starts from it again.
    await step(() => screen.getByRole("button", { name: "Cancel" }).click());
    expect(mounted.app().config.backdropFootX).toBe(0.3);
    await step(() => mounted.app().openSheet("backdrop"));
    expect(mark().style.left).toBe("30%");

    fireEvent.pointerDown(placerAt(100, 50, 400, 200), { clientX: 400, clientY: 200, button: 0, pointerId: 2, isPrimary: true });
    await step(() => screen.getByRole("button", { name: "Use this spot" }).click());
    expect(mounted.app().config).toMatchObject({ backdropFootX: 0.75, backdropFootY: 0.75 });
    expect(mounted.app().sheet).toBeNull();
  });
});
