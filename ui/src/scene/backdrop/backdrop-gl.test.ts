// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { framePacer } from "../../look/frame-pacer";
import { createGlSurface, type FrameValues } from "./backdrop-gl";

/** A WebGL2 stand-in: every call succeeds and does nothing; `compiles` decides the shader status. */
function fakeGl(compiles = true) {
  const state = { lost: false, draws: 0, uploads: [] as string[], uniforms: new Map<unknown, number>() };
  const gl = new Proxy(
    {},
    {
      get(_, name) {
        if (name === "isContextLost") return () => state.lost;
        if (name === "getShaderParameter" || name === "getProgramParameter") return () => compiles;
        if (name === "drawArrays") return () => state.draws++;
        // A picture's upload, by its size as it is uploaded (a copy may be dropped after).
        if (name === "texImage2D")
          return (...args: unknown[]) => {
            const source = args.at(-1);
            if (source instanceof HTMLCanvasElement) state.uploads.push(`${source.width}x${source.height}`);
          };
        if (name === "getUniformLocation") return (_: unknown, uniform: string) => uniform;
        if (name === "uniform1f") return (uniform: unknown, value: number) => state.uniforms.set(uniform, value);
        if (name === "getExtension") return () => null;
        if (typeof name === "string" && /^[A-Z0-9_]+$/.test(name)) return 1;
        return () => ({});
      },
    },
  ) as WebGL2RenderingContext;
  return { gl, state };
}

function setUp(compiles = true) {
  const canvas = document.createElement("canvas");
  const fake = fakeGl(compiles);
  canvas.getContext = (() => fake.gl) as unknown as HTMLCanvasElement["getContext"];
  const restored = vi.fn();
  const surface = createGlSurface(canvas, restored);
  if (!surface) throw new Error("no surface");
  const blank = () => canvas.hasAttribute("data-blank");
  return { canvas, surface, blank, restored, ...fake };
}

/** Resolves after two animation frames, when a drawn frame is on screen. */
const twoFrames = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

const frame: FrameValues = {
  window: { width: 1, height: 1, x: 0, y: 0 },
  pointer: { x: 0, y: 0 },
  focus: 0,
  dim: 1,
  sat: 1,
  time: 0,
  night: 0,
  custom: false,
  tint: [0, 0, 0, 0],
  daylight: [1, 1, 1, 0],
};

describe("the backdrop canvas while it holds no frame", () => {
  it("is blank until two frames after a frame with a picture is drawn, and after every resize until then again", async () => {
    const { surface, blank, state } = setUp();
    expect(blank()).toBe(true);
    surface.render(frame);
    expect(state.draws).toBe(0);
    expect(blank()).toBe(true);

    surface.setPicture(document.createElement("canvas"));
    surface.render(frame);
    expect(state.draws).toBe(1);
    // The drawn frame is not on screen yet: shown now, the canvas would show its empty buffer.
    expect(blank()).toBe(true);
    await twoFrames();
    expect(blank()).toBe(false);

    surface.resize(1500, 900);
    expect(blank()).toBe(true);
    surface.render(frame);
    await twoFrames();
    expect(blank()).toBe(false);

    // Cleared again before the drawn frame showed: it waits for the next draw.
    surface.render(frame);
    surface.resize(1400, 900);
    surface.render(frame);
    surface.resize(1300, 900);
    await twoFrames();
    expect(blank()).toBe(true);
  });

  it("is blank from a context loss until the restored context draws again", async () => {
    const { canvas, surface, blank, state, restored } = setUp();
    surface.setPicture(document.createElement("canvas"));
    surface.render(frame);
    await twoFrames();
    expect(blank()).toBe(false);

    state.lost = true;
    canvas.dispatchEvent(new Event("webglcontextlost", { cancelable: true }));
    expect(blank()).toBe(true);
    surface.render(frame);
    expect(blank()).toBe(true);

    state.lost = false;
    canvas.dispatchEvent(new Event("webglcontextrestored"));
    expect(restored).toHaveBeenCalledOnce();
    expect(blank()).toBe(true);
    surface.render(frame);
    await twoFrames();
    expect(blank()).toBe(false);
    surface.dispose();
    expect(blank()).toBe(true);
  });

  it("stays blank when the program does not build", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { surface, blank, state } = setUp(false);
    surface.setPicture(document.createElement("canvas"));
    surface.render(frame);
    expect(state.draws).toBe(0);
    expect(blank()).toBe(true);
    vi.restoreAllMocks();
  });
});

describe("the backdrop's photo", () => {
  it.each([
    // drawn in software, the photo's texture size as uploaded, its mip levels below the picture
    [false, "1500x900", 0],
    [true, "750x450", 1],
  ])("drawn in software %s: uploaded at %s, %s levels below the picture", (software, size, shift) => {
    vi.spyOn(framePacer, "software", "get").mockReturnValue(software);
    // The 2d copies draw nothing here; the depth map goes without one (a flat map).
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
      (_: string, options?: { willReadFrequently?: boolean }) =>
        options?.willReadFrequently ? null : ({ drawImage: () => {} } as unknown as CanvasRenderingContext2D),
    );
    const photo = document.createElement("canvas");
    photo.width = 1500;
    photo.height = 900;
    const { surface, state } = setUp();
    surface.setPicture(photo);
    surface.render(frame);
    expect(state.uploads).toEqual([size]);
    expect(state.uniforms.get("uLodShift")).toBe(shift);
    vi.restoreAllMocks();
  });
});
