// What a file dropped on the window becomes. The rules look only at the file's
// name and type, the picture's size when it matters, and which wardrobe tab is
// open; reading the picture is left to the caller.

export interface DroppedFile {
  name: string;
  type: string;
  /** The picture's size in pixels, when it was read. */
  width?: number | null;
  height?: number | null;
}

/** The wardrobe as the drop sees it: closed, or open on one of its tabs. */
export type WardrobeView = "closed" | "skin" | "cape";

export type DropOutcome =
  /** A skin: the wardrobe opens on the skin tab with the file. */
  | "skin"
  /** The open skin tab takes the file. */
  | "skinAdd"
  /** The open cape tab takes the file as a draft. */
  | "capeDraft"
  /** A cape: the wardrobe opens on the cape tab and the file becomes a draft. */
  | "capeStudio"
  /** A resource or shader pack to install. */
  | "pack"
  | "unknown";

const endsWith = (name: string, ending: string) => name.toLowerCase().endsWith(ending);

export function isPicture(file: Pick<DroppedFile, "name" | "type">): boolean {
  return endsWith(file.name, ".png") || endsWith(file.name, ".gif") || file.type === "image/png" || file.type === "image/gif";
}

export function isAnimated(file: Pick<DroppedFile, "name" | "type">): boolean {
  return file.type.endsWith("gif") || endsWith(file.name, ".gif");
}

export function isZip(file: Pick<DroppedFile, "name" | "type">): boolean {
  return endsWith(file.name, ".zip") || file.type.includes("zip");
}

/** True when the outcome depends on the picture's size, so the caller must read it first. */
export function needsPictureSize(file: Pick<DroppedFile, "name" | "type">, wardrobe: WardrobeView): boolean {
  return wardrobe === "closed" && isPicture(file) && !isAnimated(file);
}

function isCapeSize(width: number, height: number): boolean {
  return (width === 22 && height === 17) || (width >= 64 && width === 2 * height);
}

export function dropOutcome(file: DroppedFile, wardrobe: WardrobeView): DropOutcome {
  if (isPicture(file)) {
    if (wardrobe === "skin") return "skinAdd";
    if (wardrobe === "cape") return "capeDraft";
    if (isAnimated(file)) return "capeStudio";
    const width = file.width ?? 0;
    const height = file.height ?? 0;
    if (width === 64 && height === 64) return "skin";
    if (isCapeSize(width, height)) return "capeStudio";
    return "unknown";
  }
  if (isZip(file)) return "pack";
  return "unknown";
}

/** A pack's name as the page shows it: without a final ".zip" in any case. */
export function packLabel(name: string): string {
  return name.replace(/\.zip$/i, "");
}
