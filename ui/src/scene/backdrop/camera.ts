// The backdrop's camera modes and how the camera eases from one to the next.

import type { Camera, CameraModeName } from "./types";

/** A mode's camera; a null dim means the colour theme's page dim. */
export type CameraModeValues = Omit<Camera, "dim"> & { dim: number | null };

export const cameraModes: Readonly<Record<CameraModeName, Readonly<CameraModeValues>>> = {
  home: { zoom: 1.24, ox: 0.02, oy: 0.1935, focus: 0, dim: 1, sat: 1 },
  page: { zoom: 1.1, ox: 0.05, oy: 0.06, focus: 1, dim: null, sat: 0.84 },
  launch: { zoom: 1.34, ox: 0.075, oy: 0.225, focus: 0, dim: 0.9, sat: 1.06 },
  run: { zoom: 1.34, ox: 0.075, oy: 0.225, focus: 0.62, dim: 0.52, sat: 0.7 },
  studio: { zoom: 1.81, ox: 0.2917, oy: 0.2954, focus: 0.26, dim: 0.8, sat: 0.94 },
};

export const cameraKeys = ["zoom", "ox", "oy", "focus", "dim", "sat"] as const;

/** The camera a mode aims at, with the theme's page dim filled in. */
export function cameraFor(name: CameraModeName, pageDim: number): Camera {
  const mode = cameraModes[name];
  return { ...mode, dim: mode.dim ?? pageDim };
}

/** How close every camera value must be to its target for the camera to count as settled. */
const settledWithin = 0.001;

export function cameraMoving(current: Camera, target: Camera): boolean {
  return cameraKeys.some((key) => Math.abs(current[key] - target[key]) >= settledWithin);
}

/** The share of the remaining way an eased value covers in dt seconds at the given rate. */
export function easeShare(rate: number, dt: number): number {
  return 1 - Math.exp(-rate * dt);
}

/** Moves every camera value towards its target by 1 - e^(-4.6 dt). */
export function approach(current: Camera, target: Camera, dt: number): Camera {
  const share = easeShare(4.6, dt);
  const next = { ...current };
  for (const key of cameraKeys) next[key] = current[key] + (target[key] - current[key]) * share;
  return next;
}
