// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LogLine } from "../../service/types";
import { AppProvider } from "../../state";
import { fakeService, flags, sampleBoot, settle, type FakeService } from "../../state/testkit";
import { LogsPage } from "./LogsPage";

const ROW_PX = 20;
const BOX_PX = 200;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function lines(count: number, from = 0): LogLine[] {
  return Array.from({ length: count }, (_, i) => ({ cls: "l-info", text: `INFO line ${from + i}` }));
}

async function mount(logs: LogLine[], fake: FakeService = fakeService(), query = "still&page=logs") {
  render(
    <AppProvider service={fake.service} boot={sampleBoot({ logs })} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <LogsPage />
    </AppProvider>,
  );
  await act(settle);
  return fake;
}

const logBox = () => document.getElementById("log") as HTMLElement;
const labelOf = (id: string) => document.querySelector(`#${id} .doc-label`)?.textContent;

/**
 * Gives the box the scroll metrics a laid-out box would have: rows of one
 * line (20 px unless told) or of the height a test gives them, in a 200 px
 * window, and the blank space that stands in for the rows not drawn.
 */
function layOut(box: HTMLElement, rowPx = ROW_PX) {
  let top = 0;
  box.style.setProperty("--row", `${rowPx}px`);
  const space = (name: string) => parseFloat(box.style.getPropertyValue(name)) || 0;
  const rows = () => Array.from(box.children, (row) => (row as HTMLElement).offsetHeight || rowPx);
  const height = () => space("--rows-above") + rows().reduce((sum, px) => sum + px, 0) + space("--rows-below");
  Object.defineProperty(box, "clientHeight", { configurable: true, get: () => BOX_PX });
  Object.defineProperty(box, "scrollHeight", { configurable: true, get: height });
  Object.defineProperty(box, "scrollTop", {
    configurable: true,
    get: () => top,
    set: (value: number) => (top = Math.max(0, Math.min(value, height() - BOX_PX))),
  });
}

async function stream(fake: FakeService, batch: LogLine[]) {
  await act(async () => {
    for (const line of batch) fake.handlers().launch({ type: "log", ...line });
    vi.advanceTimersByTime(100);
    await settle();
  });
}

function scrollTo(box: HTMLElement, distanceFromEnd: number) {
  box.scrollTop = box.scrollHeight - box.clientHeight - distanceFromEnd;
  fireEvent.scroll(box);
}

describe("LogsPage", () => {
  it("colours each row by its class and shows the empty line without lines", async () => {
    await mount([
      { cls: "l-info", text: "INFO start" },
      { cls: "l-warn", text: "WARN slow" },
      { cls: "l-err", text: "ERROR broke" },
      { cls: "l-cmd", text: "CMD java" },
    ]);
    expect(Array.from(logBox().children, (row) => row.className)).toEqual(["l-info", "l-warn", "l-err", "l-cmd"]);
    expect(screen.getByText("4 lines")).toBeTruthy();
    cleanup();

    await mount([]);
    expect(Array.from(logBox().children, (row) => [row.className, row.textContent])).toEqual([
      ["l-info", "Nothing logged yet. Start the game to see its output here."],
    ]);
  });

  it("follows the end until scrolled up more than 40 px, and again once back near the end", async () => {
    const fake = await mount(lines(30));
    const box = logBox();
    layOut(box);

    await stream(fake, lines(5, 30));
    expect(box.scrollTop).toBe(35 * ROW_PX - BOX_PX);

    scrollTo(box, 41);
    const kept = box.scrollTop;
    await stream(fake, lines(5, 35));
    expect(box.scrollTop).toBe(kept);

    scrollTo(box, 39);
    await stream(fake, lines(5, 40));
    expect(box.scrollTop).toBe(45 * ROW_PX - BOX_PX);
  });

  it("still follows when the rows turn out taller than first drawn", async () => {
    const fake = await mount(lines(100));
    const box = logBox();
    layOut(box, 30);
    await stream(fake, lines(5, 100));
    // The box's own scroll event comes after the rows were measured and drawn again.
    fireEvent.scroll(box);
    await stream(fake, lines(5, 105));
    expect(box.scrollTop).toBe(110 * 30 - BOX_PX);
    expect(box.lastElementChild?.textContent).toBe("INFO line 109");
  });

  it("keeps the last 2,000 of 2,500 streamed lines and draws those near the view only", async () => {
    const fake = await mount([]);
    const box = logBox();
    layOut(box);
    await stream(fake, lines(2500));
    expect(screen.getByText("2,000 lines")).toBeTruthy();
    // The view holds 10 rows; a view's height more is drawn on each side, in steps of 16 rows.
    expect(box.children.length).toBeLessThanOrEqual(48);
    expect(box.lastElementChild?.textContent).toBe("INFO line 2499");
    expect(box.scrollHeight).toBe(2000 * ROW_PX);

    await stream(fake, lines(3, 2500));
    expect(box.lastElementChild?.textContent).toBe("INFO line 2502");
    expect(box.scrollTop).toBe(2000 * ROW_PX - BOX_PX);

    scrollTo(box, box.scrollHeight);
    expect(box.firstElementChild?.textContent).toBe("INFO line 503");
    expect(box.children.length).toBeLessThanOrEqual(48);
  });

  it("keeps each shown line's row while older lines leave the front", async () => {
    const fake = await mount([]);
    const box = logBox();
    layOut(box);
    await stream(fake, lines(2000));
    const row = box.lastElementChild;
    await stream(fake, lines(5, 2000));
    expect(row?.textContent).toBe("INFO line 1999");
    expect(row?.isConnected).toBe(true);
    scrollTo(box, box.scrollHeight);
    expect(box.firstElementChild?.textContent).toBe("INFO line 5");
  });

  it("slides in the new rows it draws, and none while the view is away from the end", async () => {
    const slid = () => [...logBox().querySelectorAll("[data-fresh]")].map((row) => [row.textContent, (row as HTMLElement).style.getPropertyValue("--fresh-delay")]);
    const fake = await mount([], fakeService(), "page=logs");
    const box = logBox();
    layOut(box);
    await stream(fake, lines(300));
    expect(slid()).toEqual(lines(8, 292).map((line, i) => [line.text, `${i * 24}ms`]));

    scrollTo(box, 1000);
    const before = slid().length;
    await stream(fake, lines(3, 300));
    expect(slid().length).toBeLessThanOrEqual(before);
    expect(slid().map(([text]) => text)).not.toContain("INFO line 300");
  });

  it("keeps the rows holding a selection drawn while the box scrolls away from them", async () => {
    const fake = await mount([]);
    const box = logBox();
    layOut(box);
    await stream(fake, lines(2000));
    scrollTo(box, box.scrollHeight);
    const row = box.children[3];
    const select = (pick: (selection: Selection) => void) =>
      act(() => {
        pick(document.getSelection() as Selection);
        document.dispatchEvent(new Event("selectionchange"));
      });
    select((selection) => selection.selectAllChildren(row));
    scrollTo(box, 0);
    expect(row.isConnected).toBe(true);
    expect(box.lastElementChild?.textContent).toBe("INFO line 1999");

    select((selection) => selection.removeAllRanges());
    expect(row.isConnected).toBe(false);
    expect(box.children.length).toBeLessThanOrEqual(48);
  });

  it("stands in for a wrapped row that left the view with the height it was drawn at", async () => {
    const failure = { cls: "l-err", text: "ERROR launch.startFailed: no such file" };
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("failure") ? 3 * ROW_PX : 0;
    });
    const fake = await mount([...lines(100), failure]);
    const box = logBox();
    layOut(box);
    await stream(fake, lines(200, 100));
    expect(box.querySelector(".failure")).toBeNull();
    expect(box.scrollHeight).toBe(303 * ROW_PX);
    expect(box.scrollTop).toBe(303 * ROW_PX - BOX_PX);
  });

  it("copies the kept texts joined by line feeds and says how it went for 1.4 s", async () => {
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    await mount([
      { cls: "l-info", text: "INFO a" },
      { cls: "l-cmd", text: "CMD java -jar x" },
    ]);
    const copy = () => document.getElementById("logCopy") as HTMLButtonElement;
    const label = () => labelOf("logCopy");

    await act(async () => {
      copy().click();
      await settle();
    });
    expect(writeText).toHaveBeenCalledWith("INFO a\nCMD java -jar x");
    expect(label()).toBe("Copied");
    act(() => vi.advanceTimersByTime(1399));
    expect(label()).toBe("Copied");
    act(() => vi.advanceTimersByTime(1));
    expect(label()).toBe("Copy log");

    await act(async () => {
      copy().click();
      await settle();
    });
    expect(label()).toBe("Copy failed");
    act(() => vi.advanceTimersByTime(1400));
    expect(label()).toBe("Copy log");
  });

  it("reads Exporting and is disabled while the export runs", async () => {
    const fake = fakeService();
    let finish!: (path: string | null) => void;
    fake.answer("exportDiagnostics", () => new Promise<string | null>((resolve) => (finish = resolve)));
    await mount([], fake);
    const exportButton = () => document.getElementById("diagExport") as HTMLButtonElement;
    expect(labelOf("diagExport")).toBe("Export diagnostics");
    await act(async () => {
      exportButton().click();
      await settle();
    });
    expect([labelOf("diagExport"), exportButton().disabled]).toEqual(["Exporting…", true]);
    await act(async () => {
      finish(null);
      await settle();
    });
    expect([labelOf("diagExport"), exportButton().disabled]).toEqual(["Export diagnostics", false]);
  });
});
