// Copies a picture (a data URL) to the clipboard as one PNG item, drawn at its
// natural size.

export async function copyPicture(url: string): Promise<void> {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext("2d");
  if (!context) throw { code: "unknown", detail: "no picture" };
  context.drawImage(image, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw { code: "unknown", detail: "no picture" };
  await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
}
