// The live 3D figure as the page sees it: what it is created with and what
// the stage, the wardrobe and the application state may ask of it.

import type { CapeAnimation } from "../service/types";
import type { TaskAction, TaskOutcome } from "./avatar-task";

/** What drives the figure's pointer look: the backdrop renderer's smoothed pointer. */
export interface PointerSource {
  readonly ptr: { readonly x: number; readonly y: number };
}

export interface AvatarOptions {
  /** The skin picture's URL. */
  skin: string;
  /** Draw single fixed frames only. */
  still: boolean;
  /** The system asks for reduced motion. */
  reduced: boolean;
  /** The stage scale. */
  fit: number;
  /** The backdrop renderer, whose smoothed pointer drives yaw, head look and parallax. */
  scene: PointerSource | null;
  /** The `#app` element, which receives the parallax variables. */
  app: HTMLElement | null;
  action: string;
  studio: boolean;
  /** The preview's fidget choice: null normally, a fidget name for that one, empty to cycle. */
  fidgets: string | null;
  /** Quiet time before the figure sits down, ms. */
  boredAfter: number;
  /** The launcher's mark drawn on the found block. */
  logo?: string;
}

/** A cape for the figure: its picture and, for animated capes, the strip's animation. */
export interface CapePicture {
  src: string;
  animation: CapeAnimation | null;
}

export interface Avatar {
  setSkin(url: string, slim?: boolean): Promise<void>;
  setActive(on: boolean): void;
  setFit(scale: number): void;
  setTask(action: TaskAction | null, outcome?: TaskOutcome): void;
  setAction(name: string): void;
  /** The wardrobe open or closed; `front` shows the figure's face (the skins) rather than its back. */
  setStudio(on: boolean, front?: boolean): void;
  spin(radians: number): void;
  swing(): void;
  duck(): void;
  greet(): void;
  setCape(picture: CapePicture | null): Promise<void>;
  erodeCape(share: number): void;
  breakCape(): void;
  celebrateCape(): void;
  dispose(): void;
}
