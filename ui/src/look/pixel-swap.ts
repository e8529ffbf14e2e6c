// The theme-change transition: squares in the new theme's glass colour grow
// out from the clicked point until they cover the window, the theme changes
// underneath, and the squares shrink away again in the same order. Its frames
// are not paced: it is a short effect the player has just asked for, and the
// theme changes only once the squares cover the window.

import { themeLook } from "./themes";

const SPREAD_MS = 420;
const JITTER_MS = 140;
const GROW_MS = 90;
const SHRINK_MS = 110;
/** Every square has grown once the last possible start plus its growth has passed. */
export const coveredAfterMs = SPREAD_MS + JITTER_MS + GROW_MS;

export interface SwapSquare {
  /** The square's centre in CSS pixels of the covered surface. */
  cx: number;
  cy: number;
  /** When it starts to grow (and, in the second phase, to shrink), in ms. */
  start: number;
  colour: string;
}

export interface SwapPlan {
  /** The side of one square in CSS pixels. */
  size: number;
  squares: SwapSquare[];
}

/** The squares covering a width x height surface from (x, y), with the colours of `glass` (0..255). */
export function planPixelSwap(
  width: number,
  height: number,
  x: number,
  y: number,
  glass: readonly [number, number, number],
  random: () => number = Math.random,
): SwapPlan {
  const size = Math.max(18, Math.round(Math.min(width, height) / 26));
  const columns = Math.ceil(width / size);
  const rows = Math.ceil(height / size);
  const corners = [
    [0, 0],
    [width, 0],
    [0, height],
    [width, height],
  ];
  const reach = Math.max(...corners.map(([cx, cy]) => Math.hypot(cx! - x, cy! - y))) || 1;
  const squares: SwapSquare[] = [];
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      const cx = (column + 0.5) * size;
      const cy = (row + 0.5) * size;
      const start = (Math.hypot(cx - x, cy - y) / reach) * SPREAD_MS + random() * JITTER_MS;
      const [r, g, b] = glass.map((c) => Math.min(255, Math.round(c * (0.9 + random() * 0.2) + 6)));
      squares.push({ cx, cy, start, colour: `rgb(${r} ${g} ${b})` });
    }
  }
  return { size, squares };
}

/** How much of a square shows `elapsed` ms into a phase: growing 0 to 1, or shrinking 1 to 0. */
export function squareShare(square: SwapSquare, elapsed: number, shrinking: boolean): number {
  const grown = Math.min(Math.max((elapsed - square.start) / (shrinking ? SHRINK_MS : GROW_MS), 0), 1);
  return shrinking ? 1 - grown : grown;
}

function drawSquares(context: CanvasRenderingContext2D, plan: SwapPlan, elapsed: number, shrinking: boolean): boolean {
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
  const full = Math.ceil(plan.size) + 0.5;
  let showing = false;
  for (const square of plan.squares) {
    const side = full * squareShare(square, elapsed, shrinking);
    if (side <= 0) continue;
    showing = true;
    context.fillStyle = square.colour;
    context.fillRect(square.cx - side / 2, square.cy - side / 2, side, side);
  }
  return showing;
}

/** Plays the transition to `theme` from the window point (x, y); `done` runs once the window is covered. */
export function pixelSwap(theme: string, x: number, y: number, done: () => void): void {
  const root = document.getElementById("root");
  const canvas = document.createElement("canvas");
  const context = root ? canvas.getContext("2d") : null;
  if (!root || !context) {
    done();
    return;
  }
  const box = root.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  canvas.className = "fx-pixel-swap";
  canvas.width = Math.ceil(box.width * ratio);
  canvas.height = Math.ceil(box.height * ratio);
  context.scale(ratio, ratio);
  root.appendChild(canvas);
  const plan = planPixelSwap(box.width, box.height, x - box.left, y - box.top, themeLook(theme).glass);

  let phaseStart = performance.now();
  let shrinking = false;
  const frame = (now: number) => {
    let elapsed = now - phaseStart;
    if (!shrinking && elapsed >= coveredAfterMs) {
      drawSquares(context, plan, coveredAfterMs, false);
      done();
      shrinking = true;
      phaseStart = now;
      elapsed = 0;
    }
    if (drawSquares(context, plan, elapsed, shrinking) || !shrinking) requestAnimationFrame(frame);
    else canvas.remove();
  };
  requestAnimationFrame(frame);
}
