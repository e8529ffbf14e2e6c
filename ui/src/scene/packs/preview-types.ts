// The handle of the pack preview that the packs page drives.

import type { PackLook } from "./look-types";
import type { Tier } from "./scene-data";

export type PreviewView = "world" | "hand";

export interface PreviewProbe {
  view: PreviewView;
  meshes: number;
  held: string | null;
  drawn: number;
  missing: string[];
  models: number;
  points: Record<string, [number, number] | null>;
}

export interface PackPreview {
  show(look: PackLook): void;
  setSkin(picture: string, slim?: boolean): Promise<void>;
  setView(view: PreviewView): void;
  setTier(tier: Tier): void;
  setSlot(slot: number): void;
  setBurning(on: boolean): void;
  setActive(on: boolean): void;
  resize(): void;
  probe(): PreviewProbe;
  dispose(): void;
}

/** Creates the preview; three.js and skinview3d are loaded the first time. Rejects without WebGL. */
export async function createPackPreview(
  canvas: HTMLCanvasElement,
  hud: HTMLCanvasElement,
  crosshair: HTMLCanvasElement,
): Promise<PackPreview> {
  const { buildPackPreview } = await import("./preview-live");
  return buildPackPreview(canvas, hud, crosshair);
}
