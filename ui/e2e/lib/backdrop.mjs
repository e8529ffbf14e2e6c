// The home backdrop as a browser test sees it: two drawn frames, and a
// screenshot of the backdrop alone with everything above it hidden for a moment.

/** Resolves after the page has drawn two more frames. */
export function nextFrames(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

/** A PNG screenshot, as base64 text, of the backdrop's canvas with nothing drawn over it. */
export async function backdropScreenshot(page) {
  const veil = await page.addStyleTag({
    content: "body * { visibility: hidden !important; transition: none !important; } #scene { visibility: visible !important; }",
  });
  await nextFrames(page);
  const picture = await page.screenshot({ type: "png" });
  await veil.evaluate((element) => element.remove());
  await nextFrames(page);
  return picture.toString("base64");
}
