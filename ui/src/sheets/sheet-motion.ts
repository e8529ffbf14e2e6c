// The motions of a sheet card: the spring entrance and the short exit. Each
// starts from wherever the card is drawn now, so a sheet opened again while it
// leaves turns around instead of jumping.

import { replayAnimation } from "../effects/replayed-animation";

/** Where a hidden card enters from. */
export const ENTER_FROM: Keyframe = { opacity: 0, transform: "translateY(26px) scale(0.93)" };
/** Where a leaving card goes. */
export const LEAVE_TO: Keyframe = { opacity: 0, transform: "translateY(12px) scale(0.97)" };
const AT_REST: Keyframe = { opacity: 1, transform: "none" };

export const SHEET_LEAVE_MS = 260;

export interface Motion {
  duration: number;
  easing: string;
}

/** The "--spring" easing and its duration as the root element carries them. */
export function springMotion(root: HTMLElement = document.documentElement): Motion {
  const style = getComputedStyle(root);
  const easing = style.getPropertyValue("--spring").trim() || "ease-out";
  const raw = style.getPropertyValue("--spring-d").trim();
  const value = parseFloat(raw);
  const duration = Number.isFinite(value) ? (raw.endsWith("ms") ? value : value * 1000) : 670;
  return { duration, easing };
}

function canAnimate(element: HTMLElement): boolean {
  return typeof element.animate === "function";
}

/** The card's drawn opacity and transform, including a motion under way. */
function currentPose(element: HTMLElement): Keyframe {
  const style = getComputedStyle(element);
  const opacity = parseFloat(style.opacity);
  const transform = style.transform;
  return {
    opacity: Number.isFinite(opacity) ? opacity : 1,
    transform: transform && transform !== "none" ? transform : "none",
  };
}

/** One card's running motion; a new motion replaces the last one. */
export function createSheetMotion() {
  let running: Animation | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  // What the exit calls when it ends; dropped when another motion replaces it.
  let leaving: (() => void) | null = null;

  // The entrance and the exit replay the card's one animation with their own
  // keyframes: WebKit keeps memory for every animation made. Cancelling it
  // later is expected, so its finished promise may reject unread.
  const play = (element: HTMLElement, keyframes: Keyframe[], options: OptionalEffectTiming): Animation => {
    const { animation, fresh } = replayAnimation(element, "sheet", keyframes, options);
    animation.finished?.catch(() => {});
    if (fresh) animation.addEventListener("finish", () => leaving?.());
    return animation;
  };

  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    leaving = null;
    running?.cancel();
    running = null;
  };

  return {
    /** Enters from below, or from the pose a leaving motion reached. */
    enter(element: HTMLElement, spring: Motion, fromLeaving: boolean): void {
      const from = fromLeaving && canAnimate(element) ? currentPose(element) : ENTER_FROM;
      stop();
      if (!canAnimate(element)) return;
      running = play(element, [from, AT_REST], { duration: spring.duration, easing: spring.easing, fill: "none" });
    },
    /** Leaves from the current pose over 260 ms, then calls `done` (not when replaced or stopped). */
    leave(element: HTMLElement, done: () => void): void {
      const from = canAnimate(element) ? currentPose(element) : AT_REST;
      stop();
      if (canAnimate(element)) {
        const animation = play(element, [from, LEAVE_TO], {
          duration: SHEET_LEAVE_MS,
          easing: "ease-in-out",
          fill: "forwards",
        });
        running = animation;
        leaving = () => {
          leaving = null;
          done();
        };
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        done();
      }, SHEET_LEAVE_MS);
    },
    /** Drops any motion; the card shows its resting style. */
    stop,
  };
}

export type SheetMotion = ReturnType<typeof createSheetMotion>;
