// WebGL context loss on a canvas: the page keeps working, the canvas hides
// when the context stays lost for a second and comes back on restore.

const hideAfterMs = 1000;

export interface ContextLossHandlers {
  lost(): void;
  restored(): void;
}

/** Installs the loss and restore listeners; returns their removal. */
export function watchContextLoss(canvas: HTMLCanvasElement, handlers: ContextLossHandlers): () => void {
  let hideTimer: ReturnType<typeof setTimeout> | undefined;
  const clearTimer = () => {
    if (hideTimer !== undefined) clearTimeout(hideTimer);
    hideTimer = undefined;
  };
  const onLost = (event: Event) => {
    event.preventDefault();
    handlers.lost();
    clearTimer();
    hideTimer = setTimeout(() => {
      hideTimer = undefined;
      canvas.style.visibility = "hidden";
    }, hideAfterMs);
  };
  const onRestored = () => {
    clearTimer();
    handlers.restored();
    canvas.style.visibility = "";
  };
  canvas.addEventListener("webglcontextlost", onLost);
  canvas.addEventListener("webglcontextrestored", onRestored);
  return () => {
    clearTimer();
    canvas.removeEventListener("webglcontextlost", onLost);
    canvas.removeEventListener("webglcontextrestored", onRestored);
  };
}
