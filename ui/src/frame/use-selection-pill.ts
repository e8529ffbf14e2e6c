// Keeps the selection pill on the marked navigation row: the first placement
// (and every one in still mode) jumps, later ones run the pill's spring, and
// a new target during a movement is simply followed. The target is the row's
// place inside the navigation (folded cards move there) plus the navigation's
// own place in the sidebar by layout, so a motion of the sidebar's contents
// (the start's entrance moves the navigation and the pill alike) is not taken
// for a new target.

import { useCallback, useEffect, useRef, type RefObject } from "react";
import { stageScale } from "../look/stage";
import { createFrameLoop } from "../look/frame-loop";
import { pillSquash, pillStep } from "./pill-spring";

/** The element's top within the ancestor by layout alone, transforms left out. */
function layoutTop(element: HTMLElement, ancestor: HTMLElement): number {
  let top = 0;
  for (let at: HTMLElement | null = element; at && at !== ancestor; at = at.offsetParent as HTMLElement | null) {
    top += at.offsetTop + (at === element ? 0 : at.clientTop);
  }
  return top;
}

export function useSelectionPill(
  side: RefObject<HTMLElement | null>,
  pill: RefObject<HTMLElement | null>,
  still: boolean,
): () => void {
  const spring = useRef({ placed: false, y: 0, speed: 0, target: 0 });

  const draw = useCallback(() => {
    const element = pill.current;
    if (!element) return;
    const { y, speed } = spring.current;
    const squash = pillSquash(speed);
    element.style.transform = `translateY(${y.toFixed(2)}px) scale(${squash.x.toFixed(4)}, ${squash.y.toFixed(4)})`;
  }, [pill]);

  const loop = useRef(
    createFrameLoop((_now, dt) => {
      const state = spring.current;
      const moving = pillStep(state, state.target, dt);
      draw();
      return moving;
    }),
  );
  useEffect(() => () => loop.current.stop(), []);

  return useCallback(() => {
    const aside = side.current;
    const element = pill.current;
    if (!aside || !element) return;
    const marked = aside.querySelector<HTMLElement>(".nav-item.on");
    element.classList.toggle("shown", marked !== null);
    if (!marked) return;
    const nav = marked.closest<HTMLElement>(".side-nav") ?? aside;
    const inNav = (marked.getBoundingClientRect().top - nav.getBoundingClientRect().top) / stageScale(aside);
    const target = inNav + layoutTop(nav, aside);
    const state = spring.current;
    state.target = target;
    if (!state.placed || still) {
      loop.current.stop();
      Object.assign(state, { placed: true, y: target, speed: 0 });
      draw();
      return;
    }
    loop.current.start();
  }, [side, pill, still, draw]);
}
