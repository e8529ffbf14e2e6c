// Click sparks: every primary press anywhere in the window sends eight small
// accent-coloured pieces flying out from the pointer. Off in still mode and
// while the document is hidden.

import { useEffect, useRef } from "react";
import { useStill } from "../controls/motion";
import { stageScale } from "../look/stage";
import { replayAnimation } from "./replayed-animation";

const pieces = 8;
const reachPx = 38;
const jitterRad = 0.25;

/** The end offsets of one burst's pieces (design pixels). */
export function sparkOffsets(random: () => number = Math.random): Array<{ x: number; y: number }> {
  return Array.from({ length: pieces }, (_, k) => {
    const angle = (k / pieces) * Math.PI * 2 + random() * jitterRad;
    return { x: Math.cos(angle) * reachPx, y: Math.sin(angle) * reachPx };
  });
}

/** Pieces kept for bursts in flight at once; a press beyond them takes the oldest again. */
const KEPT_PIECES = 64;

/**
 * The layer's pieces, flown again burst after burst and hidden between: WebKit
 * keeps memory for every animation it has made, and a press made new ones.
 */
export function createSparkPieces(host: HTMLElement) {
  const kept: HTMLElement[] = [];
  const flying = new Set<HTMLElement>();
  let next = 0;

  const take = (): HTMLElement => {
    const free = kept.find((piece) => !flying.has(piece));
    if (free) return free;
    if (kept.length < KEPT_PIECES) {
      const piece = document.createElement("i");
      piece.className = "spark";
      piece.hidden = true;
      host.appendChild(piece);
      kept.push(piece);
      return piece;
    }
    next = (next + 1) % kept.length;
    return kept[next];
  };

  return {
    /** Sends one burst's pieces out from (x, y) in design pixels, at the stage's scale `fit`. */
    burst(x: number, y: number, fit: number, offsets: Array<{ x: number; y: number }>): void {
      for (const offset of offsets) {
        const piece = take();
        piece.style.left = `${x}px`;
        piece.style.top = `${y}px`;
        piece.hidden = false;
        flying.add(piece);
        const { animation, fresh } = replayAnimation(
          piece,
          "spark",
          [
            { transform: `translate(-50%, -50%) scale(${fit})`, opacity: 1 },
            {
              transform: `translate(calc(-50% + ${(offset.x * fit).toFixed(1)}px), calc(-50% + ${(offset.y * fit).toFixed(1)}px)) scale(${0.35 * fit})`,
              opacity: 0.3,
            },
          ],
          { duration: 480, easing: "cubic-bezier(.22,1,.36,1)", fill: "forwards" },
        );
        if (fresh) {
          const land = () => {
            // A piece taken again in flight ends only with its last flight.
            if (animation.playState === "running") return;
            flying.delete(piece);
            piece.hidden = true;
          };
          animation.addEventListener("finish", land);
          animation.addEventListener("cancel", land);
        }
      }
    },
    /** Pieces made so far. */
    get count() {
      return kept.length;
    },
  };
}

export function ClickSpark() {
  const layer = useRef<HTMLDivElement>(null);
  const still = useStill();

  useEffect(() => {
    const host = layer.current;
    if (still || !host || typeof host.animate !== "function") return;
    const pieces = createSparkPieces(host);
    const onPress = (event: PointerEvent) => {
      if (event.button !== 0 || !event.isPrimary || document.hidden) return;
      const box = host.getBoundingClientRect();
      const scale = stageScale(host);
      // Sizes are design pixels; the layer lies outside the scaled stage.
      const fit = Number(getComputedStyle(document.documentElement).getPropertyValue("--fit")) || 1;
      pieces.burst((event.clientX - box.left) / scale, (event.clientY - box.top) / scale, fit, sparkOffsets());
    };
    window.addEventListener("pointerdown", onPress, { capture: true, passive: true });
    return () => {
      window.removeEventListener("pointerdown", onPress, { capture: true });
      host.replaceChildren();
    };
  }, [still]);

  return <div ref={layer} className="fx-sparks" aria-hidden="true" />;
}
