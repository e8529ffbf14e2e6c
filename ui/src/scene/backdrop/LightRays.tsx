// Soft light rays over the home photo, blended in screen mode. The stage
// mounts them only outside still mode and low-spec mode.

import { useEffect, useRef } from "react";
import { afterFirstPaint } from "../page-ready";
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
    // They fade in from nothing, so they may start after the first frame.
    let stop: (() => void) | null = null;
    let gone = false;
    void afterFirstPaint().then(() => {
      if (!gone) stop = runLightRays(element, () => shown.current);
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  return <canvas ref={canvas} className="fx-rays" aria-hidden="true" />;
}
