// The page's own facts that go into the diagnostics archive: screen and
// window sizes, pixel ratio, processors, language, the motion preference and
// the graphics adapter as the web view's WebGL2 reports it.

import type { Json } from "../service/types";

/** The parts of the browser the report reads; tests hand in their own. */
export interface PageEnvironment {
  screen: { width: number; height: number };
  devicePixelRatio: number;
  innerWidth: number;
  innerHeight: number;
  hardwareConcurrency: number | undefined;
  language: string;
  reducedMotion: boolean;
  /** A fresh canvas's WebGL2 context, or null when there is none. */
  webgl2(): WebGL2RenderingContext | null;
}

export function browserEnvironment(): PageEnvironment {
  return {
    screen: { width: screen.width, height: screen.height },
    devicePixelRatio: window.devicePixelRatio,
    innerWidth: window.innerWidth,
    innerHeight: window.innerHeight,
    hardwareConcurrency: navigator.hardwareConcurrency,
    language: navigator.language,
    reducedMotion: typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches,
    webgl2: () => document.createElement("canvas").getContext("webgl2"),
  };
}

type GpuFacts = { gpu?: string; gpuVendor?: string };

/** The unmasked renderer and vendor; nothing without WebGL2 or the extension, "unavailable" when reading throws. */
function readGpu(env: PageEnvironment): GpuFacts {
  let gl: WebGL2RenderingContext | null = null;
  try {
    gl = env.webgl2();
    if (!gl) return {};
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    if (!info) return {};
    // A lost context answers null: that is no renderer name.
    const renderer: unknown = gl.getParameter(info.UNMASKED_RENDERER_WEBGL);
    const vendor: unknown = gl.getParameter(info.UNMASKED_VENDOR_WEBGL);
    if (typeof renderer !== "string") return { gpu: "unavailable" };
    return typeof vendor === "string" ? { gpu: renderer, gpuVendor: vendor } : { gpu: renderer };
  } catch {
    return { gpu: "unavailable" };
  } finally {
    try {
      gl?.getExtension("WEBGL_lose_context")?.loseContext();
    } catch {
      // the context goes away with its canvas anyway
    }
  }
}

export function collectPageReport(env: PageEnvironment = browserEnvironment()): Record<string, Json> {
  const cores = env.hardwareConcurrency;
  return {
    screen: `${env.screen.width}x${env.screen.height}`,
    scale: Math.round(env.devicePixelRatio * 100) / 100,
    window: `${env.innerWidth}x${env.innerHeight}`,
    cores: typeof cores === "number" && Number.isFinite(cores) && cores > 0 ? cores : 0,
    language: env.language,
    reducedMotion: env.reducedMotion,
    ...readGpu(env),
  };
}
