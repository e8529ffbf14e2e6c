import { describe, expect, it } from "vitest";
import type { BackdropSurface, FrameValues } from "./backdrop-gl";
import { cameraModes } from "./camera";
import { manualFrameClock } from "../../look/frame-clock-testkit";
import { createBackdrop, type BackdropEnv } from "./renderer";
import type { BackdropOptions } from "./types";

/** A surface that records what it is asked to draw, and a loop driven by hand. */
type Drawing = "gpu" | "lowSpec" | "software";

function harness(options: Partial<BackdropOptions> = {}, drawing: Drawing = "gpu") {
  const frames: FrameValues[] = [];
  const pictures: unknown[] = [];
  const surface: BackdropSurface = {
    setPicture: (picture) => pictures.push(picture),
    resize: () => {},
    render: (frame) => frames.push(structuredClone(frame)),
    dispose: () => {},
  };
  const frameClock = manualFrameClock(16);
  const state = { hidden: false, lowSpec: drawing === "lowSpec" };
  const gap = (own: number) => Math.max(own, state.lowSpec ? 32 : 0);
  const env: BackdropEnv = {
    pacer: {
      gap,
      due: (own, at, last) => last === null || at - last >= gap(own),
      wait: (own, at, last) => (last === null ? 0 : Math.max(0, last + gap(own) - at)),
      onChange: () => () => {},
      get lowSpec() {
        return state.lowSpec;
      },
      software: drawing === "software",
    },
    hidden: () => state.hidden,
    now: frameClock.now,
    ...frameClock.clock,
  };
  const defaultPicture = {} as CanvasImageSource;
  const backdrop = createBackdrop(
    surface,
    defaultPicture,
    { still: false, reduced: false, disabled: false, ...options },
    env,
  );
  const { run } = frameClock;
  /** Animation frames and timers the loop has asked for so far. */
  const requests = () => frameClock.framesAsked() + frameClock.timersWaiting();
  return { backdrop, frames, pictures, run, state, defaultPicture, requests };
}

describe("backdrop camera", () => {
  it("opens up from blurred and dim to the home camera", () => {
    const { backdrop, frames, run } = harness();
    backdrop.start();
    expect(frames[0]).toMatchObject({ focus: 1, dim: 0.3 });
    run(3000);
    expect(backdrop.camera.focus).toBeLessThan(0.001);
    expect(backdrop.camera.dim).toBeGreaterThan(0.999);
  });

  it("starts sharp at the fixed moment with the still flag and jumps to each mode", () => {
    const { backdrop, frames, run } = harness({ still: true });
    backdrop.start();
    expect(frames[0]).toMatchObject({ focus: 0, dim: 1, time: 14.6 });
    backdrop.tint("dark");
    backdrop.mode("page");
    expect(frames.at(-1)).toMatchObject({ focus: 1, dim: 0.46, sat: 0.84, time: 14.6 });
    const drawn = frames.length;
    run(500);
    expect(frames.length).toBe(drawn);
  });

  it("blurs and dims to the theme's page dim with a 1 - e^(-4.6 dt) approach", () => {
    const { backdrop, run } = harness();
    backdrop.tint("dark");
    backdrop.start();
    run(4000);
    backdrop.mode("page");
    run(400);
    const settle = Math.exp(-4.6 * 0.4);
    expect(backdrop.camera.dim).toBeCloseTo(0.46 + (1 - 0.46) * settle, 6);
    expect(backdrop.camera.focus).toBeCloseTo(1 - settle, 6);
    expect(backdrop.camera.zoom).toBeCloseTo(1.1 + (1.24 - 1.1) * settle, 6);
    run(4000);
    const { dim: _dim, ...page } = cameraModes.page;
    expect(backdrop.camera).toMatchObject({ dim: expect.closeTo(0.46, 3) });
    for (const [key, value] of Object.entries(page)) {
      expect(backdrop.camera[key as keyof typeof page]).toBeCloseTo(value, 3);
    }
  });

  it("takes a new theme's page dim behind a page, not on the home page", () => {
    const { backdrop, run } = harness();
    backdrop.start();
    backdrop.tint("light");
    run(4000);
    expect(backdrop.camera.dim).toBeCloseTo(1, 3);
    backdrop.mode("page");
    run(4000);
    expect(backdrop.camera.dim).toBeCloseTo(0.86, 3);
    backdrop.tint("midnight");
    run(4000);
    expect(backdrop.camera.dim).toBeCloseTo(0.42, 3);
  });

  it("stops the clock while the game runs and draws only while the camera moves", () => {
    const { backdrop, frames, run } = harness();
    backdrop.start();
    run(1000);
    const clock = backdrop.clock;
    expect(clock).toBeGreaterThan(0.9);
    backdrop.mode("run", { pause: true });
    run(5000);
    expect(backdrop.clock).toBe(clock);
    expect(backdrop.camera).toMatchObject({
      focus: expect.closeTo(0.62, 2),
      dim: expect.closeTo(0.52, 2),
      sat: expect.closeTo(0.7, 2),
    });
    const drawn = frames.length;
    run(2000);
    expect(frames.length).toBe(drawn);
    backdrop.mode("home");
    run(1000);
    expect(backdrop.clock).toBeGreaterThan(clock + 0.9);
  });

  it("draws a settled backdrop at most every 32 ms", () => {
    const { backdrop, frames, run } = harness();
    backdrop.start();
    run(5000);
    const drawn = frames.length;
    run(1600);
    // 100 animation frames 16 ms apart: every other one is drawn.
    expect(frames.length - drawn).toBe(50);
  });

  it.each(["lowSpec", "software"] as const)("keeps the picture still (%s) and redraws only during camera changes", (drawing) => {
    const { backdrop, frames, run, requests } = harness({}, drawing);
    backdrop.start();
    run(5000);
    expect(backdrop.clock).toBe(0);
    const drawn = frames.length;
    const asked = requests();
    run(1000);
    expect(frames.length).toBe(drawn);
    // Settled, it sleeps: no animation frame is asked for only to be skipped.
    expect(requests()).toBe(asked);
    backdrop.mode("studio");
    run(500);
    expect(frames.length).toBeGreaterThan(drawn);
    expect(frames.at(-1)!.time).toBe(0);
    backdrop.daylight([0.55, 0.66, 1], 0.4, 1);
    expect(frames.at(-1)).toMatchObject({ daylight: [0.55, 0.66, 1, 0.4], night: 1 });
  });

  it("neither moves nor draws while the document is hidden or with reduced motion's clock", () => {
    const hidden = harness();
    hidden.backdrop.start();
    hidden.state.hidden = true;
    hidden.run(1000);
    expect(hidden.frames.length).toBe(1);

    const reduced = harness({ reduced: true });
    reduced.backdrop.start();
    reduced.run(2000);
    expect(reduced.backdrop.clock).toBe(0);
    expect(reduced.backdrop.camera.focus).toBeLessThan(0.01);
  });

  it.each([
    ["gpu", true],
    ["software", true],
    ["lowSpec", false],
  ] as const)("follows the pointer (%s: %s), and where the processor draws, stops drawing once it arrives", (drawing, follows) => {
    const { backdrop, frames, run } = harness({}, drawing);
    backdrop.start();
    run(5000);
    backdrop.pointer(0.6, 0.2);
    run(5000);
    expect(backdrop.ptr.x).toBeCloseTo(follows ? 0.6 : 0, 2);
    const drawn = frames.length;
    run(2000);
    expect(frames.length - drawn).toBe(drawing === "gpu" ? 62 : 0);
  });

  it("follows the pointer smoothly", () => {
    const { backdrop, run } = harness();
    backdrop.start();
    backdrop.pointer(1, -0.5);
    run(320);
    const share = 1 - Math.exp(-3.6 * 0.32);
    expect(backdrop.ptr.x).toBeCloseTo(share, 6);
    expect(backdrop.ptr.y).toBeCloseTo(-0.5 * share, 6);
  });
});

describe("backdrop photo", () => {
  it("shows a custom photo shifted by its foot point and returns to the default one", () => {
    const { backdrop, frames, pictures, defaultPicture } = harness({ still: true });
    backdrop.start();
    const home = frames.at(-1)!.window;
    const custom = {} as HTMLCanvasElement;
    backdrop.photo(custom, { x: 0.7, y: 0.77 });
    expect(pictures.at(-1)).toBe(custom);
    expect(frames.at(-1)!.custom).toBe(true);
    expect(frames.at(-1)!.window.x).toBeCloseTo(home.x + 0.075, 9);
    expect(frames.at(-1)!.window.y).toBeCloseTo(home.y - 0.01, 9);
    backdrop.photo(null);
    expect(pictures.at(-1)).toBe(defaultPicture);
    expect(frames.at(-1)).toMatchObject({ custom: false, window: home });
  });

  it("ignores every call after dispose", () => {
    const { backdrop, frames, run } = harness();
    backdrop.start();
    backdrop.dispose();
    backdrop.mode("page");
    backdrop.draw();
    run(500);
    expect(frames.length).toBe(1);
  });
});
