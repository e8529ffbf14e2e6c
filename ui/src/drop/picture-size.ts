// The pixel size of a dropped picture, or null when it does not decode.

export interface PictureSize {
  width: number;
  height: number;
}

function sizeFromImage(file: File): Promise<PictureSize | null> {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file);
    const image = new Image();
    const finish = (size: PictureSize | null) => {
      URL.revokeObjectURL(url);
      resolve(size);
    };
    image.onload = () => finish({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => finish(null);
    image.src = url;
  });
}

export async function readPictureSize(file: File): Promise<PictureSize | null> {
  if (typeof createImageBitmap !== "function") return sizeFromImage(file);
  try {
    const bitmap = await createImageBitmap(file);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    return null;
  }
}
