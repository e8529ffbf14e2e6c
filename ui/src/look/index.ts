// The look as the rest of the page uses it: the stage, springs, themes and
// tokens, the accent, pacing, the probe and the theme transition.

import type { LookHooks } from "../state/lookHooks";
import { fpsProbe } from "./fps-probe";
import { framePacer } from "./frame-pacer";
import { pixelSwap } from "./pixel-swap";

export * from "./accent";
export * from "./fps-probe";
export * from "./frame-pacer";
export * from "./glass-lens";
export * from "./icons";
export * from "./pixel-swap";
export * from "./pointer";
export * from "./spring";
export * from "./spring-easing";
export * from "./stage";
export * from "./themes";
export * from "./tokens";

/** The look hooks the application state takes (`AppProvider`'s `look`). */
export const pageLook: LookHooks = {
  setLowSpec: (on) => framePacer.setLowSpec(on),
  fpsProbe: (report) => fpsProbe(report),
  pixelSwap,
};
