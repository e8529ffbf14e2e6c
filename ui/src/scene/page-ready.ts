// The window property `__ready` tells screenshot tools that the page is drawn:
// after the fonts have loaded and the scene has started with two frames
// drawn, and with the still flag also once the figure stands (at most 15 s)
// and two more frames have been painted.

const AVATAR_WAIT_MS = 15000;

/** Resolves at the next animation frame. */
export function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

function fontsLoaded(): Promise<unknown> {
  return typeof document !== "undefined" && document.fonts ? document.fonts.ready : Promise.resolve();
}

export async function announceReady(still: boolean, avatar: Promise<unknown>, sceneStart: Promise<void> | null = null): Promise<void> {
  await fontsLoaded();
  if (sceneStart) {
    await sceneStart;
    await nextFrame();
    await nextFrame();
  }
  if (still) {
    const timeout = new Promise((resolve) => setTimeout(resolve, AVATAR_WAIT_MS));
    await Promise.race([avatar.catch(() => undefined), timeout]);
    await nextFrame();
    await nextFrame();
  }
  (window as { __ready?: boolean }).__ready = true;
}
