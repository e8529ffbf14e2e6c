// Pointer tracking for the backdrop and the glass rims: pointer moves are
// stored and handled at most once per animation frame.

import { stageScale } from "./stage";

export interface PointerFollower {
  /** The pointer over the stage as -1..1 on both axes. */
  pointer(x: number, y: number): void;
}

function clampUnit(value: number): number {
  return Math.min(Math.max(value, -1), 1);
}

/** Installs the pointer listener; returns its removal. */
export function trackPointer(stage: HTMLElement, backdrop: PointerFollower | null): () => void {
  let last: { x: number; y: number } | null = null;
  let frame = 0;

  const update = () => {
    frame = 0;
    if (!last) return;
    const { x, y } = last;
    const box = stage.getBoundingClientRect();
    if (backdrop && box.width > 0 && box.height > 0) {
      const across = ((x - box.left) / box.width) * 2 - 1;
      const down = ((y - box.top) / box.height) * 2 - 1;
      backdrop.pointer(clampUnit(across), clampUnit(down));
    }
    const scale = stageScale(stage);
    for (const surface of stage.querySelectorAll<HTMLElement>("[data-rim]")) {
      if (surface.getClientRects().length === 0 && !surface.closest(".side")) continue;
      const rect = surface.getBoundingClientRect();
      const px = (x - rect.left) / scale;
      const py = (y - rect.top) / scale;
      for (const child of surface.children) {
        if (child.classList.contains("rim")) {
          const gradient = child.querySelector("radialGradient");
          gradient?.setAttribute("cx", px.toFixed(1));
          gradient?.setAttribute("cy", py.toFixed(1));
        } else if (child.classList.contains("spot")) {
          (child as HTMLElement).style.setProperty("--mx", `${px.toFixed(1)}px`);
          (child as HTMLElement).style.setProperty("--my", `${py.toFixed(1)}px`);
        }
      }
    }
  };

  const onMove = (event: PointerEvent) => {
    last = { x: event.clientX, y: event.clientY };
    if (!frame) frame = requestAnimationFrame(update);
  };
  window.addEventListener("pointermove", onMove, { passive: true });
  return () => {
    window.removeEventListener("pointermove", onMove);
    if (frame) cancelAnimationFrame(frame);
  };
}
