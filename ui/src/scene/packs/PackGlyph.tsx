// A small canvas with a model's inventory icon or a picture of the look,
// animated while `live` for pictures of more than one frame.

import { useEffect, useRef } from "react";
import { useStill } from "../../controls";
import { drawItemIcon } from "./hud";
import { spriteFrameAt } from "./look-loader";
import type { PackLook } from "./look-types";

export interface PackGlyphProps {
  look: PackLook;
  model?: string;
  picture?: string;
  size: number;
  live?: boolean;
  tip?: string;
}

export function PackGlyph({ look, model, picture, size, live = false, tip }: PackGlyphProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const still = useStill();
  const ratio = Math.min(typeof devicePixelRatio === "number" ? devicePixelRatio : 1, 2);
  const pixels = Math.round(size * ratio);

  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext("2d");
    if (!element || !context) return;
    const sprite = picture ? look.sprites[picture] : undefined;
    const draw = () => {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, pixels, pixels);
      context.imageSmoothingEnabled = false;
      if (picture) {
        if (!sprite) return;
        const frame = live ? spriteFrameAt(sprite, performance.now()) : sprite.frames[0].index;
        context.drawImage(sprite.image, 0, frame * sprite.height, sprite.width, sprite.height, 0, 0, pixels, pixels);
      } else if (model) {
        context.setTransform(pixels / 16, 0, 0, pixels / 16, 0, 0);
        drawItemIcon(context, look, look.models[model], 0, 0);
      }
    };
    draw();
    if (!live || still || !sprite || sprite.frames.length < 2) return;
    const timer = setInterval(draw, 50);
    return () => clearInterval(timer);
  }, [look, model, picture, pixels, live, still]);

  return (
    <canvas
      ref={canvas}
      className="pack-glyph"
      width={pixels}
      height={pixels}
      style={{ width: size, height: size, imageRendering: "pixelated" }}
      title={tip}
      data-glyph={model ?? picture}
    />
  );
}
