import { describe, expect, it } from "vitest";
import { collectPageReport, type PageEnvironment } from "./page-report";

const RENDERER = 0x9246;
const VENDOR = 0x9245;

interface FakeGl {
  gl: WebGL2RenderingContext;
  lost: number;
}

function fakeGl(options: { debugInfo?: boolean; throwOnRead?: boolean; lostContext?: boolean } = {}): FakeGl {
  const fake = { lost: 0 } as FakeGl;
  fake.gl = {
    getExtension(name: string) {
      if (name === "WEBGL_lose_context") return { loseContext: () => void fake.lost++ };
      if (name === "WEBGL_debug_renderer_info" && options.debugInfo !== false)
        return { UNMASKED_RENDERER_WEBGL: RENDERER, UNMASKED_VENDOR_WEBGL: VENDOR };
      return null;
    },
    getParameter(parameter: number) {
      if (options.throwOnRead) throw new Error("context lost");
      if (options.lostContext) return null;
      return parameter === RENDERER ? "ANGLE (Radeon RX 6600)" : "AMD";
    },
  } as unknown as WebGL2RenderingContext;
  return fake;
}

function environment(patch: Partial<PageEnvironment> = {}): PageEnvironment {
  return {
    screen: { width: 2560, height: 1440 },
    devicePixelRatio: 1.2345,
    innerWidth: 1500,
    innerHeight: 900,
    hardwareConcurrency: 12,
    language: "en-US",
    reducedMotion: false,
    webgl2: () => null,
    ...patch,
  };
}

describe("collectPageReport", () => {
  it("lists the facts in order and reads the adapter, releasing the context", () => {
    const fake = fakeGl();
    const report = collectPageReport(environment({ webgl2: () => fake.gl }));
    expect(Object.keys(report)).toEqual(["screen", "scale", "window", "cores", "language", "reducedMotion", "gpu", "gpuVendor"]);
    expect(report).toEqual({
      screen: "2560x1440",
      scale: 1.23,
      window: "1500x900",
      cores: 12,
      language: "en-US",
      reducedMotion: false,
      gpu: "ANGLE (Radeon RX 6600)",
      gpuVendor: "AMD",
    });
    expect(fake.lost).toBe(1);
  });

  it.each([
    ["no WebGL2 context", () => null],
    ["no debug extension", () => fakeGl({ debugInfo: false }).gl],
  ])("leaves the adapter out with %s", (_case, webgl2) => {
    const report = collectPageReport(environment({ webgl2 }));
    expect(report).not.toHaveProperty("gpu");
    expect(report).not.toHaveProperty("gpuVendor");
  });

  it.each([
    ["reading it throws", { throwOnRead: true }],
    ["a lost context answers null", { lostContext: true }],
  ])("reports the adapter as unavailable when %s, and still releases the context", (_case, options) => {
    const fake = fakeGl(options);
    const report = collectPageReport(environment({ webgl2: () => fake.gl }));
    expect(report.gpu).toBe("unavailable");
    expect(report).not.toHaveProperty("gpuVendor");
    expect(fake.lost).toBe(1);
  });

  it("counts unknown processors as 0", () => {
    expect(collectPageReport(environment({ hardwareConcurrency: undefined })).cores).toBe(0);
  });
});
