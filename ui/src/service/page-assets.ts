// The page's built-in pictures: the home photo (a file among the page's
// assets), and the default skin and the logo mark, carried in the script.

import homePhotoUrl from "../assets/home-photo.jpg";
import type { PageAssets } from "./types";
import { DEFAULT_SKIN_PNG, LOGO_MARK_PNG } from "../assets/inline-pictures";

/** The built-in 64 x 64 skin shown for accounts that have none. */
export const DEFAULT_SKIN = DEFAULT_SKIN_PNG;

/** The launcher's 64 x 64 logo mark in grey levels with transparency. */
export const LOGO_MARK = LOGO_MARK_PNG;

export const HOME_PHOTO_URL: string = homePhotoUrl;

/** A picture element that resolves once loaded and rejects when loading fails. */
export function loadImage(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject({ code: "unknown", detail: `cannot load ${address.slice(0, 64)}` });
    image.src = address;
  });
}

/** The 8 x 8 head of a skin: the face with the hat layer drawn over it, as a PNG data URL. */
export function headFromSkin(skin: CanvasImageSource): string {
  const canvas = document.createElement("canvas");
  canvas.width = 8;
  canvas.height = 8;
  const context = canvas.getContext("2d");
  if (!context) throw { code: "unknown", detail: "no 2D canvas" };
  context.imageSmoothingEnabled = false;
  context.drawImage(skin, 8, 8, 8, 8, 0, 0, 8, 8);
  context.drawImage(skin, 40, 8, 8, 8, 0, 0, 8, 8);
  return canvas.toDataURL("image/png");
}

export async function loadPageAssets(): Promise<PageAssets> {
  const [photo, skin] = await Promise.all([loadImage(HOME_PHOTO_URL), loadImage(DEFAULT_SKIN)]);
  return { photo, defaultSkin: DEFAULT_SKIN, defaultHead: headFromSkin(skin) };
}
