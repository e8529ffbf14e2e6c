// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { framePacer } from "../../look/frame-pacer";
import { FoldControl } from "./FoldControl";

let waiting: FrameRequestCallback[];
let clock: number;

/** Runs the animation frames waiting now, one frame later than the last. */
function frame(): void {
  clock += 16;
  const due = waiting;
  waiting = [];
  act(() => due.forEach((callback) => callback(clock)));
}

beforeEach(() => {
  waiting = [];
  clock = performance.now();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => waiting.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => {});
  // Layout the page engine does not do: a wide row with room for the open control.
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(900);
  vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockReturnValue(80);
});

afterEach(() => {
  cleanup();
  framePacer.setWindowState({ visible: true });
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("FoldControl", () => {
  it("folds through the frame pacer: nothing is drawn while the window rests, and the fold ends once it shows", () => {
    const view = render(
      <div>
        <FoldControl storageKey="fold-test" leaves={["a", "b", "c"]} summary="abc" label="Fold" openTip="Open" closeTip="Close" />
      </div>,
    );
    // The first measurement settles after two frames; from then on changes move.
    frame();
    frame();
    const faces = [...view.container.querySelectorAll<HTMLElement>(".fold-face")];
    const look = () => faces.map((face) => `${face.style.opacity}|${face.style.transform}`).join(" ");

    framePacer.setWindowState({ visible: false });
    fireEvent.click(view.container.querySelector(".fold-tab")!);
    frame();
    const resting = look();
    for (let i = 0; i < 30; i += 1) frame();
    expect(look()).toBe(resting);

    framePacer.setWindowState({ visible: true });
    for (let i = 0; i < 120 && waiting.length > 0; i += 1) frame();
    expect(waiting).toHaveLength(0);
    expect(faces.map((face) => face.style.opacity)).toEqual(["0", "0", "0"]);
  });
});
