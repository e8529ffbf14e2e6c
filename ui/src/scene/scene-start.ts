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

/**
 * Resolves once the page's first frame is on screen: after `shown`, when the
 * first contentful paint is reported. The frames drawn before it are not
 * enough, as the frame reaches the screen only after this thread is free again.
 */
export async function afterFirstFrame(shown: Promise<unknown>, waitMs = PAINT_WAIT_MS): Promise<void> {
  await shown.catch(() => undefined);
  await firstContentfulPaint(waitMs);
}
