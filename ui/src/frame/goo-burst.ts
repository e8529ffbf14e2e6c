// The goo burst behind a newly marked navigation row: a blob the size of the
// row and sixteen droplets in the entry's colours, drawn through the page's
// goo filter so they melt into one another. Positions are in design pixels
// of the sidebar.

import { replayAnimation } from "../effects/replayed-animation";
import { tileColours } from "./nav-table";

const EASING = "cubic-bezier(.2,.8,.3,1)";
const DROPLETS = 16;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Droplet {
  size: number;
  x: number;
  y: number;
  dx: number;
  dy: number;
  colour: string;
  duration: number;
  delay: number;
}

const between = (random: () => number, low: number, high: number) => low + (high - low) * random();

/** The droplets of one burst from `item` inside a sidebar `sideWidth` wide. */
export function gooDroplets(item: Box, sideWidth: number, colours: readonly string[], random: () => number): Droplet[] {
  const y = item.top + item.height / 2;
  return Array.from({ length: DROPLETS }, (_, i) => {
    const size = between(random, 9, 20);
    const x = between(random, item.left + 18, item.left + item.width - 18);
    const angle = random() * Math.PI * 2;
    const reach = between(random, 20, 42);
    // Wider than tall, and kept 8 px inside the sidebar.
    let dx = Math.cos(angle) * reach * 1.5;
    const lowest = 8 + size / 2 - x;
    const highest = sideWidth - 8 - size / 2 - x;
    dx = Math.min(Math.max(dx, lowest), Math.max(lowest, highest));
    return {
      size,
      x,
      y,
      dx,
      dy: Math.sin(angle) * reach,
      colour: colours[i % colours.length],
      duration: between(random, 720, 1040),
      delay: between(random, 40, 130),
    };
  });
}

/** The blob and the droplets of a layer, made once and played again for every burst. */
interface Pieces {
  elements: HTMLDivElement[];
  animations: (Animation | null)[];
}

const piecesOf = new WeakMap<HTMLElement, Pieces>();

// Every burst plays the same elements and animations again: made anew for
// each switch of page, WebKit keeps memory for each one it has drawn.
function layerPieces(layer: HTMLElement): Pieces {
  let pieces = piecesOf.get(layer);
  if (!pieces) {
    const elements = Array.from({ length: DROPLETS + 1 }, () => {
      const element = document.createElement("div");
      element.className = "goo-piece";
      layer.appendChild(element);
      return element;
    });
    pieces = { elements, animations: elements.map(() => null) };
    piecesOf.set(layer, pieces);
  }
  return pieces;
}

function play(
  layer: HTMLElement,
  pieces: Pieces,
  index: number,
  box: Box,
  radius: string,
  colour: string,
  frames: Keyframe[],
  timing: OptionalEffectTiming,
): void {
  const element = pieces.elements[index];
  Object.assign(element.style, {
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    borderRadius: radius,
    background: colour,
  });
  const { animation, fresh } = replayAnimation(element, "goo", frames, timing);
  pieces.animations[index] = animation;
  if (fresh) {
    const end = () => {
      if (pieces.animations.every((other) => !other || other.playState !== "running")) layer.classList.remove("on");
    };
    animation.addEventListener("finish", end);
    animation.addEventListener("cancel", end);
  }
}

export function gooBurst(layer: HTMLElement, item: Box, sideWidth: number, background: string, random = Math.random): void {
  if (typeof layer.animate !== "function") return;
  const colours = tileColours(background);
  layer.classList.add("on");
  const pieces = layerPieces(layer);

  play(
    layer,
    pieces,
    0,
    item,
    "14px",
    colours[0],
    [
      { transform: "scale(0.86, 0.7)", opacity: 1 },
      { transform: "scale(1.03, 1.12)", opacity: 1, offset: 0.35 },
      { transform: "scale(0.97)", opacity: 0 },
    ],
    { duration: 640, easing: EASING, fill: "forwards" },
  );

  gooDroplets(item, sideWidth, colours, random).forEach((drop, index) => {
    const half = drop.size / 2;
    play(
      layer,
      pieces,
      index + 1,
      { left: drop.x - half, top: drop.y - half, width: drop.size, height: drop.size },
      "50%",
      drop.colour,
      [
        { transform: "translate(0px, 0px) scale(0.4)" },
        { transform: `translate(${drop.dx.toFixed(1)}px, ${drop.dy.toFixed(1)}px) scale(1)`, offset: 0.4 },
        { transform: `translate(${(drop.dx * 0.3).toFixed(1)}px, ${(drop.dy * 0.3).toFixed(1)}px) scale(0)` },
      ],
      { duration: drop.duration, delay: drop.delay, easing: EASING, fill: "both" },
    );
  });
}
