// Keeps the selection pill on the marked navigation row: the first placement
// (and every one in still mode) jumps, later ones run the pill's spring, and
// a new target during a movement is simply followed.

import { useCallback, useEffect, useRef, type RefObject } from "react";
import { stageScale } from "../look/stage";
import { createFrameLoop } from "./frame-loop";
import { pillSquash, pillStep } from "./pill-spring";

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
    const target = (marked.getBoundingClientRect().top - aside.getBoundingClientRect().top) / stageScale(aside);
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
