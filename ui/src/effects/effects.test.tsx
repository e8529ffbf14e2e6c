// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppProvider } from "../state";
import { fakeService, flags, sampleBoot } from "../state/testkit";
import { Odometer } from "./Odometer";
import { PageShownContext } from "./page-shown";
import { ScrambleText } from "./ScrambleText";
import { scrambleGlyphs } from "./scramble";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("Odometer", () => {
  it("rolls the kept digits when 99 becomes 100 and adds one in front", () => {
    const { container, rerender } = render(<Odometer text="99" />);
    const before = Array.from(container.querySelectorAll<HTMLElement>(".odo-d"));
    rerender(<Odometer text="100" />);
    const after = Array.from(container.querySelectorAll<HTMLElement>(".odo-d"));
    expect(after).toHaveLength(3);
    expect(after[1]).toBe(before[0]);
    expect(after[2]).toBe(before[1]);
    expect(after.map((digit) => digit.style.getPropertyValue("--d"))).toEqual(["1", "0", "0"]);
    expect(container.querySelector(".odo")?.getAttribute("aria-label")).toBe("100");
  });

  it("keeps other characters plain", () => {
    const { container } = render(<Odometer text="1,204" />);
    expect(container.querySelectorAll(".odo-d")).toHaveLength(4);
    expect(container.querySelector(".odo-c")?.textContent).toBe(",");
  });
});

describe("ScrambleText", () => {
  const visible = (container: HTMLElement) =>
    Array.from(container.querySelector(".scramble")!.childNodes, (node) =>
      node instanceof HTMLElement && node.classList.contains("dc") ? "#" : node.textContent,
    ).join("");

  it("resolves nothing for 140 ms, then one character every 55 ms, keeping spaces", () => {
    vi.useFakeTimers();
    const { container } = render(<ScrambleText text="Hi you" />);
    const label = container.querySelector(".scramble")!;
    expect(label.getAttribute("aria-label")).toBe("Hi you");
    expect(visible(container)).toBe("## ###");
    const glyph = container.querySelector(".dc")!.getAttribute("data-g")!;
    expect(scrambleGlyphs).toContain(glyph);
    act(() => vi.advanceTimersByTime(180));
    expect(visible(container)).toBe("## ###");
    act(() => vi.advanceTimersByTime(40)); // 220 ms: one step done
    expect(visible(container)).toBe("H# ###");
    act(() => vi.advanceTimersByTime(110)); // 330 ms: three steps
    expect(visible(container)).toBe("Hi ###");
    act(() => vi.advanceTimersByTime(200));
    expect(container.querySelector(".scramble")!.innerHTML).toBe("Hi you");
  });

  it("waits while its page is hidden and starts again on a new text", () => {
    vi.useFakeTimers();
    const hidden = (text: string, shown: boolean) => (
      <PageShownContext.Provider value={shown}>
        <ScrambleText text={text} />
      </PageShownContext.Provider>
    );
    const { container, rerender } = render(hidden("Servers", false));
    expect(visible(container)).toBe("Servers");
    rerender(hidden("Servers", true));
    expect(visible(container)).toBe("#######");
    act(() => vi.advanceTimersByTime(1000));
    expect(visible(container)).toBe("Servers");
    rerender(hidden("Packs", true));
    expect(visible(container)).toBe("#####");
  });
});

describe("still mode", () => {
  it("shows plain texts at once", () => {
    const { container } = render(
      <AppProvider service={fakeService().service} boot={sampleBoot()} assets={{ defaultSkin: "", defaultHead: "" }} flags={flags("still")}>
        <Odometer text="42" />
        <ScrambleText text="Hello" />
      </AppProvider>,
    );
    expect(container.querySelector(".odo")!.innerHTML).toBe("42");
    expect(container.querySelector(".scramble")!.innerHTML).toBe("Hello");
  });
});
