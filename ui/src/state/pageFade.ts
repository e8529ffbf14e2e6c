// The page switch's leaving motion: the staggered elements of the shown view
// fade and rise; those without glass also blur. The motion keeps its end state
// only while the view is leaving: it is taken back when the player returns
// before the switch, and dropped once the view is hidden or shown again, so a
// page is never left faded on a later visit.

import { replayAnimation } from "../effects/replayed-animation";

const FADE_MS = 110;

/** The leaving motion's kind among an element's replayed animations. */
export const LEAVING = "leave";

/** The running leaving motion of each view. */
const leaving = new WeakMap<Element, Animation[]>();

function hasBackdropFilter(element: Element): boolean {
  const style = getComputedStyle(element) as CSSStyleDeclaration & { webkitBackdropFilter?: string };
  const filter = style.backdropFilter || style.webkitBackdropFilter || "";
  return filter !== "" && filter !== "none";
}

function viewOf(page: string, root: ParentNode): Element | null {
  return root.querySelector(`.view[data-v="${CSS.escape(page)}"]`);
}

/** Fades the page's view out; a view already leaving keeps its motion (turned forwards again if it was coming back). */
export function fadeOutPageView(page: string, root: ParentNode = document): void {
  const view = viewOf(page, root);
  if (!view) return;
  const running = leaving.get(view);
  if (running) {
    for (const animation of running) if (animation.playbackRate < 0) animation.reverse();
    return;
  }
  const animations: Animation[] = [];
  for (const element of view.querySelectorAll(".st")) {
    if (typeof element.animate !== "function") continue;
    const blur = !element.classList.contains("glass") && !hasBackdropFilter(element);
    const { animation, fresh } = replayAnimation(
      element,
      LEAVING,
      [
        { opacity: 1, transform: "translateY(0)", ...(blur ? { filter: "blur(0px)" } : {}) },
        { opacity: 0, transform: "translateY(-6px)", ...(blur ? { filter: "blur(6px)" } : {}) },
      ],
      { duration: FADE_MS, easing: "ease-in", fill: "forwards" },
    );
    // Once it has run back to the start it has nothing more to hold.
    if (fresh)
      animation.addEventListener("finish", () => {
        if (animation.playbackRate < 0) dropAnimation(view, animation);
      });
    animations.push(animation);
  }
  if (animations.length > 0) leaving.set(view, animations);
}

function dropAnimation(view: Element, animation: Animation): void {
  animation.cancel();
  const rest = (leaving.get(view) ?? []).filter((other) => other !== animation);
  if (rest.length > 0) leaving.set(view, rest);
  else leaving.delete(view);
}

/** The player came back before the switch: the page's view runs its leaving motion back to full view. */
export function returnToPageView(page: string, root: ParentNode = document): void {
  const view = viewOf(page, root);
  for (const animation of (view && leaving.get(view)) ?? []) {
    if (animation.playbackRate > 0) animation.reverse();
  }
}

/** Drops a view's leaving motion at once (the view was hidden or is shown anew). */
export function endPageFade(view: Element): void {
  for (const animation of leaving.get(view) ?? []) animation.cancel();
  leaving.delete(view);
}
