// The web site's home scene: when it is offered and when its end must be watched.

import type { HomeScene } from "../service/types";

export const HOME_SCENE_REFRESH_MS = 30 * 60 * 1000;

/** The longest delay a browser timer takes. */
export const LONGEST_TIMER_MS = 2 ** 31 - 1;

/** The delay of the timer for the scene's end, or null when none is set or it lies too far ahead. */
export function sceneEndDelay(scene: HomeScene | null, now: number): number | null {
  if (!scene || scene.endsAt === null) return null;
  const delay = scene.endsAt - now;
  if (delay > LONGEST_TIMER_MS) return null;
  return Math.max(0, delay);
}

/** The scene while it applies: the setting is on and its end lies after now and the last end timer. */
export function offeredScene(scene: HomeScene | null, siteScene: boolean, now: number, lastEndTimer: number): HomeScene | null {
  if (!scene || !siteScene) return null;
  if (scene.endsAt === null) return scene;
  return scene.endsAt > now && scene.endsAt > lastEndTimer ? scene : null;
}
