// What the stage hands the backdrop and the figure, read from the page's
// state: the camera mode, the action the figure is asked for, whether its
// loop runs, and which photo lies behind everything.

import type { CameraModeName, PicturePoint } from "./backdrop";
import type { DockState } from "../state/launchView";

export function backdropMode(page: string, dock: DockState, studio: boolean): { name: CameraModeName; pause: boolean } {
  if (page !== "home") return { name: "page", pause: false };
  if (studio) return { name: "studio", pause: false };
  if (dock === "idle") return { name: "home", pause: false };
  if (dock === "run") return { name: "run", pause: true };
  return { name: "launch", pause: false };
}

/** The home scene's action applies only on the default photo, with "idle" picked and the wardrobe closed. */
export function requestedAction(
  setting: string,
  sceneAction: string | null,
  ownBackdrop: boolean,
  studio: boolean,
): string {
  if (!ownBackdrop && sceneAction && setting === "idle" && !studio) return sceneAction;
  return setting;
}

/** The figure moves on the home page while the game does not run. */
export function avatarActive(page: string, dock: DockState): boolean {
  return page === "home" && dock !== "run";
}

export interface PhotoChoice {
  src: string;
  foot: PicturePoint;
}

/** The player's backdrop with its chosen foot point, else the home scene's photo, else none. */
export function photoChoice(
  backdrop: string | null,
  foot: PicturePoint,
  scene: { photo: string; footX?: number; footY?: number } | null,
): PhotoChoice | null {
  if (backdrop) return { src: backdrop, foot };
  if (scene?.photo) return { src: scene.photo, foot: { x: scene.footX ?? 0, y: scene.footY ?? 0 } };
  return null;
}

/** The hit button takes clicks only on the home page while the dock is idle. */
export function hitButtonShown(page: string, dock: DockState): boolean {
  return page === "home" && dock === "idle";
}

export const DRAG_THRESHOLD_PX = 6;
export const SPIN_PER_PX = 0.011;

/** The press on the figure: a drag when it moved sideways more than 6 px, a click otherwise. */
export class HitPress {
  private startX: number;
  private lastX: number;
  dragged = false;

  constructor(x: number) {
    this.startX = x;
    this.lastX = x;
  }

  /** A move to x; answers the spin it gives in the wardrobe (radians). */
  move(x: number): number {
    if (Math.abs(x - this.startX) > DRAG_THRESHOLD_PX) this.dragged = true;
    const spin = (x - this.lastX) * SPIN_PER_PX;
    this.lastX = x;
    return spin;
  }
}
