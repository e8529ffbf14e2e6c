// The window property `__ready` tells screenshot tools that the page is drawn:
// after the fonts have loaded, and with the still flag also once the figure
// stands (at most 15 s) and two more frames have been painted.

const AVATAR_WAIT_MS = 15000;

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

function fontsLoaded(): Promise<unknown> {
  return typeof document !== "undefined" && document.fonts ? document.fonts.ready : Promise.resolve();
}

let painted: Promise<void> | null = null;

/**
 * Resolves once the page has painted its first frame on screen (visible, two
 * animation frames on), so that what that frame does not need (the figure,
 * the rays) starts only after it and never holds it back.
 */
export function afterFirstPaint(): Promise<void> {
  painted ??= new Promise<void>((resolve) => {
    if (typeof document === "undefined" || typeof requestAnimationFrame !== "function") {
      resolve();
      return;
    }
    const whenVisible = () => {
      if (document.visibilityState === "hidden") return;
      document.removeEventListener("visibilitychange", whenVisible);
      void nextFrame()
        .then(nextFrame)
        .then(() => resolve());
    };
    document.addEventListener("visibilitychange", whenVisible);
    whenVisible();
  });
  return painted;
}

export async function announceReady(still: boolean, avatar: Promise<unknown>): Promise<void> {
  await fontsLoaded();
  if (still) {
    const timeout = new Promise((resolve) => setTimeout(resolve, AVATAR_WAIT_MS));
    await Promise.race([avatar.catch(() => undefined), timeout]);
    await nextFrame();
    await nextFrame();
  }
  (window as { __ready?: boolean }).__ready = true;
}
