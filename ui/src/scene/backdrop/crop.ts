// Fitting photos to the backdrop: the 5:3 centre crop of a player's photo,
// the shift that puts its own foot point where the avatar stands, and the
// part of the picture the camera shows on a stage of any aspect.

import { designHeight, designWidth, footPoint } from "../../look/stage";
import type { Camera, PicturePoint } from "./types";

/** Where the avatar stands on the default picture. */
export const defaultFoot: PicturePoint = { x: 0.625, y: 0.78 };

const widestCrop = 2400;

export interface CropRect {
  /** The source rectangle, centred on the photo. */
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  /** The size of the canvas it is drawn into. */
  width: number;
  height: number;
}

/** The widest 5:3 rectangle centred on a photo, and the canvas it is drawn into (at most 2400 wide). */
export function cropRect(photoWidth: number, photoHeight: number): CropRect {
  const sw = Math.min(photoWidth, (photoHeight * 5) / 3);
  const sh = (sw * 3) / 5;
  const width = Math.min(widestCrop, Math.round(sw));
  return {
    sx: (photoWidth - sw) / 2,
    sy: (photoHeight - sh) / 2,
    sw,
    sh,
    width,
    height: Math.round((width * 3) / 5),
  };
}

/** Decodes a photo and draws its 5:3 centre crop into a new canvas. Rejects when it does not decode. */
export async function cropPhoto(url: string): Promise<HTMLCanvasElement> {
  const image = new Image();
  image.decoding = "async";
  image.src = url;
  await image.decode();
  const rect = cropRect(image.naturalWidth, image.naturalHeight);
  if (rect.width < 1 || rect.height < 1) throw new Error(`photo has no size: ${url}`);
  const canvas = document.createElement("canvas");
  canvas.width = rect.width;
  canvas.height = rect.height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2d context for the photo crop");
  context.imageSmoothingQuality = "high";
  context.drawImage(image, rect.sx, rect.sy, rect.sw, rect.sh, 0, 0, rect.width, rect.height);
  return canvas;
}

/** How far a custom photo is shifted so that its foot point lands on the default one. */
export function footOffset(foot: PicturePoint): PicturePoint {
  return { x: foot.x - defaultFoot.x, y: foot.y - defaultFoot.y };
}

export interface ViewWindow {
  /** Size of the visible part of the picture (0..1). */
  width: number;
  height: number;
  /** Its top-left corner on the picture. */
  x: number;
  y: number;
}

/** The aspect correction of a stage: how much of the 5:3 picture's width and height it shows. */
export function aspectCorrection(stageWidth: number, stageHeight: number): { mx: number; my: number } {
  const r = stageWidth / stageHeight / (designWidth / designHeight);
  return { mx: Math.min(r, 1), my: Math.min(1 / r, 1) };
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/**
 * The part of the picture the camera shows. A custom photo is shifted by its
 * foot offset as far as the zoom allows without leaving the picture; what the
 * stage's aspect cuts off is taken around the avatar's foot point.
 */
export function viewWindow(
  camera: Pick<Camera, "zoom" | "ox" | "oy">,
  mx: number,
  my: number,
  shift: PicturePoint | null,
): ViewWindow {
  const s = 1 / camera.zoom;
  const room = Math.max(0, 1 - s);
  const ox = shift ? clamp(camera.ox + shift.x, 0, room) : camera.ox;
  const oy = shift ? clamp(camera.oy + shift.y, 0, room) : camera.oy;
  return {
    width: s * mx,
    height: s * my,
    x: ox + (s - s * mx) * (footPoint.x / designWidth),
    y: oy + (s - s * my) * (footPoint.y / designHeight),
  };
}
