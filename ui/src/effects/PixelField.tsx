// Pixel shimmer: a canvas of small squares that, while hovered, grow in a
// wave from the centre and then shimmer; without the hover they shrink away.
// The loop runs on animation frames only while something changes.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useStill } from "../controls/motion";
import { createFrameLoop } from "../look/frame-loop";
import { stageScale } from "../look/stage";
import { drawPixels, frameCount, pixelGrid, pixelSpacing, settlePixel, stepPixel, type Pixel } from "./pixel-grid";

export interface PixelFieldProps {
  colors: readonly string[];
  hover: boolean;
}

interface Field {
  pixels: Pixel[];
  width: number;
  gap: number;
}

export function PixelField({ colors, hover }: PixelFieldProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const field = useRef<Field>({ pixels: [], width: 0, gap: 0 });
  const state = useRef({ hover, still: false, colors });
  const still = useStill();
  state.current = { hover, still, colors };

  const [loop] = useState(() =>
    createFrameLoop((_now, dt) => {
      const context = canvas.current?.getContext("2d");
      if (!context) return false;
      const n = frameCount(dt * 1000);
      let changed = false;
      for (const pixel of field.current.pixels) changed = stepPixel(pixel, state.current.hover, n) || changed;
      drawPixels(context, field.current.pixels, field.current.gap);
      return changed;
    }),
  );

  const redraw = () => {
    const element = canvas.current;
    const context = element?.getContext("2d");
    if (!element || !context) return;
    if (state.current.still) {
      loop.stop();
      for (const pixel of field.current.pixels) settlePixel(pixel, state.current.hover);
      drawPixels(context, field.current.pixels, field.current.gap);
    } else {
      loop.start();
    }
  };

  // The grid follows the canvas width; its resolution follows the stage scale and device ratio.
  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const rebuild = () => {
      const box = element.getBoundingClientRect();
      const unit = stageScale(element) * (window.devicePixelRatio || 1);
      const width = Math.round(box.width * (window.devicePixelRatio || 1));
      const height = Math.round(box.height * (window.devicePixelRatio || 1));
      if (width === field.current.width && element.height === height) return;
      element.width = width;
      element.height = height;
      field.current = { pixels: pixelGrid(width, height, unit, state.current.colors), width, gap: pixelSpacing * unit };
      redraw();
    };
    rebuild();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(rebuild);
    observer.observe(element);
    return () => observer.disconnect();
    // the colours are read when the grid is (re)built
  // eslint-disable-next-line react-hooks/exhaustive-deps -- built once per canvas; the resize observer rebuilds it
  }, []);

  // eslint-disable-next-line react-hooks/exhaustive-deps -- a redraw follows hover and stillness; the loop reads the rest through refs
  useEffect(redraw, [hover, still]);
  useEffect(() => () => loop.stop(), [loop]);

  return <canvas ref={canvas} className="fx-pixels" aria-hidden="true" />;
}
