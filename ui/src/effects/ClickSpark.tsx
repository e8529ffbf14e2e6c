// Click sparks: every primary press anywhere in the window sends eight small
// accent-coloured pieces flying out from the pointer. Off in still mode and
// while the document is hidden.

import { useEffect, useRef } from "react";
import { useStill } from "../controls/motion";
import { stageScale } from "../look/stage";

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

export function ClickSpark() {
  const layer = useRef<HTMLDivElement>(null);
  const still = useStill();

  useEffect(() => {
    if (still) return;
    const onPress = (event: PointerEvent) => {
      const host = layer.current;
      if (!host || event.button !== 0 || !event.isPrimary || document.hidden) return;
      const box = host.getBoundingClientRect();
      const scale = stageScale(host);
      const x = (event.clientX - box.left) / scale;
      const y = (event.clientY - box.top) / scale;
      // Sizes are design pixels; the layer lies outside the scaled stage.
      const fit = Number(getComputedStyle(document.documentElement).getPropertyValue("--fit")) || 1;
      for (const offset of sparkOffsets()) {
        const piece = document.createElement("i");
        piece.className = "spark";
        piece.style.left = `${x}px`;
        piece.style.top = `${y}px`;
        host.appendChild(piece);
        if (!piece.animate) {
          piece.remove();
          continue;
        }
        const flight = piece.animate(
          [
            { transform: `translate(-50%, -50%) scale(${fit})`, opacity: 1 },
            {
              transform: `translate(calc(-50% + ${(offset.x * fit).toFixed(1)}px), calc(-50% + ${(offset.y * fit).toFixed(1)}px)) scale(${0.35 * fit})`,
              opacity: 0.3,
            },
          ],
          { duration: 480, easing: "cubic-bezier(.22,1,.36,1)", fill: "forwards" },
        );
        flight.onfinish = flight.oncancel = () => piece.remove();
      }
    };
    window.addEventListener("pointerdown", onPress, { capture: true, passive: true });
    return () => window.removeEventListener("pointerdown", onPress, { capture: true });
  }, [still]);

  return <div ref={layer} className="fx-sparks" aria-hidden="true" />;
}
