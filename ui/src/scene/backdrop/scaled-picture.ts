// A photo shrunk for upload where the backdrop never samples its full size.

/** A photo's size in pixels: a decoded image or a canvas (a cropped photo); none for other sources. */
function pictureSize(picture: CanvasImageSource): { width: number; height: number } {
  if (typeof HTMLImageElement !== "undefined" && picture instanceof HTMLImageElement)
    return { width: picture.naturalWidth, height: picture.naturalHeight };
  if (typeof HTMLCanvasElement !== "undefined" && picture instanceof HTMLCanvasElement)
    return { width: picture.width, height: picture.height };
  return { width: 0, height: 0 };
}

/**
 * The picture at `scale` of its size, or the picture itself at full scale
 * (or where no 2d context can shrink it). The copy is dropped once uploaded.
 */
export function scaledPicture(
  picture: CanvasImageSource,
  scale: number,
): { source: CanvasImageSource; scale: number; done(): void } {
  const whole = { source: picture, scale: 1, done: () => {} };
  const { width, height } = pictureSize(picture);
  if (scale >= 1 || width <= 0 || height <= 0) return whole;
  const copy = document.createElement("canvas");
  copy.width = Math.max(1, Math.round(width * scale));
  copy.height = Math.max(1, Math.round(height * scale));
  const context = copy.getContext("2d");
  if (!context) return whole;
  context.imageSmoothingQuality = "high";
  context.drawImage(picture, 0, 0, copy.width, copy.height);
  return {
    source: copy,
    scale: copy.width / width,
    done: () => {
      copy.width = 0;
      copy.height = 0;
    },
  };
}
