// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "../state/testkit";
import { lazySlot, SlotLoadsContext } from "./lazy-slot";

afterEach(cleanup);

const Page = () => <p>page</p>;

describe("lazySlot", () => {
  it("draws nothing until its chunk is in, asking for it itself, then the component", async () => {
    const chunk = deferred<typeof Page>();
    let asked = 0;
    const { Slot } = lazySlot(() => (asked++, chunk.promise));
    const view = render(<Slot />);
    expect(view.container.innerHTML).toBe("");
    expect(asked).toBe(1);
    await act(async () => chunk.resolve(Page));
    expect(view.container.innerHTML).toBe("<p>page</p>");
  });

  it("waits with asking for its chunk until the page lets slots load", async () => {
    const gate = deferred<void>();
    let asked = 0;
    const { Slot } = lazySlot(() => (asked++, Promise.resolve(Page)));
    const view = render(
      <SlotLoadsContext.Provider value={gate.promise}>
        <Slot />
      </SlotLoadsContext.Provider>,
    );
    expect(asked).toBe(0);
    await act(async () => gate.resolve());
    expect(asked).toBe(1);
    expect(view.container.innerHTML).toBe("<p>page</p>");
  });

  it("draws a chunk loaded before the first render in that render", async () => {
    const slot = lazySlot(() => Promise.resolve(Page));
    await slot.load();
    expect(render(<slot.Slot />).container.innerHTML).toBe("<p>page</p>");
  });

  it("loads once, and again after a failure", async () => {
    const answers = [Promise.reject(new Error("gone")), Promise.resolve(Page)];
    let asked = 0;
    const slot = lazySlot(() => answers[asked++]!);
    await Promise.all([slot.load(), slot.load()]);
    expect(asked).toBe(1);
    await slot.load();
    await slot.load();
    expect(asked).toBe(2);
    expect(render(<slot.Slot />).container.innerHTML).toBe("<p>page</p>");
  });
});
