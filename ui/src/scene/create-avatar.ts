// Creating the figure: the 3D libraries are loaded on demand, the first time
// a figure is made, so the page paints without waiting for them.

import type { Avatar, AvatarOptions } from "./avatar-types";

export async function createAvatar(canvas: HTMLCanvasElement, options: AvatarOptions): Promise<Avatar> {
  const { buildAvatar } = await import("./avatar-live");
  return buildAvatar(canvas, options);
}

/** The page-wide handle of the live figure; set only while it is the live one. */
export const currentAvatar: { current: Avatar | null } = { current: null };
