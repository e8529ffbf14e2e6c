// The entrance motions of the frame: a page's blocks and rows when the page is
// shown, and the one-time entrance of the home page at the start. Durations
// and easings of the soft spring come from the root's style variables.

import { replayAnimation } from "../effects/replayed-animation";
import { LEAVING } from "../state/pageFade";

const ROW_EASING = "cubic-bezier(.2,1.3,.4,1)";

export interface Motion {
  duration: number;
  easing: string;
}

/** The "--soft" spring as the root element carries it ("670ms" style durations). */
export function softMotion(root: HTMLElement = document.documentElement): Motion {
  const style = getComputedStyle(root);
  const easing = style.getPropertyValue("--soft").trim() || "ease-out";
  const raw = style.getPropertyValue("--soft-d").trim();
  const value = parseFloat(raw);
  const duration = Number.isFinite(value) ? (raw.endsWith("ms") ? value : value * 1000) : 600;
  return { duration, easing };
}

function blurs(element: Element): boolean {
  if (element.classList.contains("glass")) return false;
  const style = getComputedStyle(element) as CSSStyleDeclaration & { webkitBackdropFilter?: string };
  const filter = style.backdropFilter || style.webkitBackdropFilter || "";
  return filter === "" || filter === "none";
}

function canAnimate(element: Element): boolean {
  return typeof (element as HTMLElement).animate === "function";
}

/** A shown page's entrance: blocks one after another, then its rows and theme tiles. */
export function enterView(view: HTMLElement, soft: Motion): Animation[] {
  const running: Animation[] = [];
  // Under the leaving fade, as when each switch made its motions anew.
  const enter = (element: Element, kind: string, frames: Keyframe[], timing: OptionalEffectTiming) =>
    running.push(replayAnimation(element, kind, frames, timing, LEAVING).animation);
  view.querySelectorAll(".st").forEach((block, n) => {
    if (!canAnimate(block)) return;
    const blur = blurs(block);
    enter(
      block,
      "enter-block",
      [
        { opacity: 0, transform: "translateY(16px) scale(.985)", ...(blur ? { filter: "blur(10px)" } : {}) },
        { opacity: 1, transform: "none", ...(blur ? { filter: "blur(0px)" } : {}) },
      ],
      { duration: soft.duration, easing: soft.easing, delay: 32 * n, fill: "backwards" },
    );
  });
  view.querySelectorAll(".block > .row, .themes > .th").forEach((row, n) => {
    if (!canAnimate(row)) return;
    enter(
      row,
      "enter-row",
      [
        { opacity: 0, transform: "translateY(14px) scale(.97)" },
        { opacity: 1, transform: "none" },
      ],
      { duration: 520, easing: ROW_EASING, delay: 90 + 34 * Math.min(n, 14), fill: "backwards" },
    );
  });
  return running;
}

/** The start's entrance of the home page: its blocks, the sidebar, the action rail and the window buttons. */
export function enterHome(stage: HTMLElement, soft: Motion): void {
  const all = (selector: string) => [...stage.querySelectorAll(selector)];
  // One step each, in this order whatever their order in the page. The
  // sidebar's contents move rather than the sidebar itself, so its glass keeps
  // blurring what lies behind it while they enter.
  const steps = [
    ...all('.view[data-v="home"] .st').map((element) => [element]),
    all(".side > :not(.side-glass)"),
    all(".studio-acts"),
    all(".win"),
  ].filter((step) => step.length > 0);
  steps.forEach((step, n) => {
    for (const element of step) {
      if (!canAnimate(element)) continue;
      // Each rises to its own look rather than to full opacity: a part the
      // style sheet hides (the wardrobe's panel in the sidebar) stays hidden.
      element.animate(
        [{ opacity: 0, transform: "translateY(14px)" }, {}],
        { duration: soft.duration, easing: soft.easing, delay: 120 + 60 * n, fill: "backwards" },
      );
    }
  });
}
