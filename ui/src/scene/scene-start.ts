// When the stage may start its WebGL scene. Creating the backdrop and the
// light rays compiles their shaders, which takes a few hundred milliseconds
// on a machine drawing in software; the page start waits with it until the
// window is on screen with its first frame, so the player sees the launcher
// sooner. Until then the stage shows the page's dark ground, and the photo
// comes up from it as the backdrop's entrance.

import { createContext, useContext, useEffect, useState } from "react";
import { nextFrame } from "./page-ready";

/** A start that resolves once the scene may be created; none means at once. */
export const SceneStartContext = createContext<Promise<void> | null>(null);

/** The root class that keeps the stage's own photo away until the scene takes over. */
export const SCENE_PENDING_CLASS = "scene-pending";

/** True once the scene may be created. */
export function useSceneStarted(): boolean {
  const start = useContext(SceneStartContext);
  const [started, setStarted] = useState(start === null);
  useEffect(() => {
    if (!start) return;
    let current = true;
    void start.then(() => {
      if (current) setStarted(true);
    });
    return () => {
      current = false;
    };
  }, [start]);
  return started;
}

/** Shows the stage's own photo again: the scene draws over it, or stands in for a scene that cannot start. */
export function endScenePending(root: HTMLElement = document.documentElement): void {
  root.classList.remove(SCENE_PENDING_CLASS);
}

/** How long the dark ground waits for the scene's first frame before the stage's own photo shows anyway. */
export const SCENE_DRAWN_WAIT_MS = 3000;

/**
 * Calls `drawn` once the scene canvas shows a drawn frame (it no longer
 * carries `data-blank`), at once when it has none to wait for, or after
 * `waitMs`; answers the cancel. Until then the ground stays dark: the stage's
 * own photo under a canvas still hidden would flash up bright for a moment.
 */
export function whenSceneDrawn(canvas: HTMLCanvasElement | null, waitMs: number, drawn: () => void): () => void {
  if (!canvas || !canvas.hasAttribute("data-blank") || typeof MutationObserver !== "function") {
    drawn();
    return () => {};
  }
  const observer = new MutationObserver(() => {
    if (!canvas.hasAttribute("data-blank")) finish();
  });
  function finish() {
    clearTimeout(timer);
    observer.disconnect();
    drawn();
  }
  observer.observe(canvas, { attributes: true, attributeFilter: ["data-blank"] });
  // The observer and the timer call finish only after this returns.
  const timer = setTimeout(finish, waitMs);
  return () => {
    clearTimeout(timer);
    observer.disconnect();
  };
}

/** How long the scene waits for the first contentful paint before it starts anyway. */
const PAINT_WAIT_MS = 1500;

/** Resolves once the browser reports the first contentful paint (buffered), or after `waitMs`. */
function firstContentfulPaint(waitMs: number): Promise<void> {
  const types = typeof PerformanceObserver === "function" ? (PerformanceObserver.supportedEntryTypes ?? []) : [];
  if (!types.includes("paint")) return nextFrame().then(nextFrame);
  return new Promise((resolve) => {
    const observer = new PerformanceObserver((list) => {
      if (list.getEntries().some((entry) => entry.name === "first-contentful-paint")) done();
    });
    const timer = setTimeout(() => done(), waitMs);
    function done() {
      clearTimeout(timer);
      observer.disconnect();
      resolve();
    }
    observer.observe({ type: "paint", buffered: true });
  });
}

/** How long the scene waits for the start's entrance to end before it starts anyway. */
const ENTRANCE_WAIT_MS = 2500;

/** Resolves once the motions of a set length running now have ended (endless ones never do), or after `waitMs`. */
export function motionsEnded(waitMs: number, scope: Pick<Document, "getAnimations"> | undefined = globalThis.document): Promise<void> {
  const running = typeof scope?.getAnimations === "function" ? scope.getAnimations() : [];
  const ending = running.filter((motion) => Number.isFinite(Number(motion.effect?.getComputedTiming().endTime)));
  if (ending.length === 0) return Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)));
  const ended = Promise.all(ending.map((motion) => motion.finished.catch(() => undefined))).then(() => undefined);
  return Promise.race([ended, waited]).finally(() => clearTimeout(timer));
}

/**
 * Resolves once the page's first frame is on screen and the start's entrance
 * has played: after `shown`, when the first contentful paint is reported
 * (the frames drawn before it are not enough, as the frame reaches the screen
 * only after this thread is free again), and once the motions then running
 * have ended. Creating the scene holds this thread for a moment; during the
 * entrance that moment would stand still on a half-entered page.
 */
export async function afterFirstFrame(shown: Promise<unknown>, waitMs = PAINT_WAIT_MS): Promise<void> {
  await firstFrameShown(shown, waitMs);
  await motionsEnded(ENTRANCE_WAIT_MS);
}

/** Resolves once the first frame is on screen: after `shown`, at the first contentful paint, or after `waitMs`. */
export async function firstFrameShown(shown: Promise<unknown>, waitMs = PAINT_WAIT_MS): Promise<void> {
  await shown.catch(() => undefined);
  await firstContentfulPaint(waitMs);
}
