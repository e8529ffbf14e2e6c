// Soft light rays over the home photo, blended in screen mode. The stage
// mounts them only outside still mode and low-spec mode.

import { useEffect, useRef } from "react";
import { runLightRays } from "./light-rays";
import "./backdrop.css";

export interface LightRaysProps {
  /** True on the home page while the game does not run: the rays fade in, else out. */
  on: boolean;
}

export function LightRays({ on }: LightRaysProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const shown = useRef(on);
  useEffect(() => {
    shown.current = on;
  }, [on]);

  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    return runLightRays(element, () => shown.current);
  }, []);

  return <canvas ref={canvas} className="fx-rays" aria-hidden="true" />;
}
