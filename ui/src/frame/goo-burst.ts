// The goo burst behind a newly marked navigation row: a blob the size of the
// row and sixteen droplets in the entry's colours, drawn through the page's
// goo filter so they melt into one another. Positions are in design pixels
// of the sidebar.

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

function piece(layer: HTMLElement, box: Box, radius: string, colour: string): HTMLDivElement {
  const element = document.createElement("div");
  element.className = "goo-piece";
  Object.assign(element.style, {
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    borderRadius: radius,
    background: colour,
  });
  layer.appendChild(element);
  return element;
}

function removeWhenDone(layer: HTMLElement, element: HTMLElement, animation: Animation): void {
  const end = () => {
    element.remove();
    if (!layer.querySelector(".goo-piece")) layer.classList.remove("on");
  };
  animation.addEventListener("finish", end);
  animation.addEventListener("cancel", end);
}

export function gooBurst(layer: HTMLElement, item: Box, sideWidth: number, background: string, random = Math.random): void {
  if (typeof layer.animate !== "function") return;
  const colours = tileColours(background);
  layer.classList.add("on");

  const blob = piece(layer, item, "14px", colours[0]);
  const swell = blob.animate(
    [
      { transform: "scale(0.86, 0.7)", opacity: 1 },
      { transform: "scale(1.03, 1.12)", opacity: 1, offset: 0.35 },
      { transform: "scale(0.97)", opacity: 0 },
    ],
    { duration: 640, easing: EASING, fill: "forwards" },
  );
  removeWhenDone(layer, blob, swell);

  for (const drop of gooDroplets(item, sideWidth, colours, random)) {
    const half = drop.size / 2;
    const element = piece(
      layer,
      { left: drop.x - half, top: drop.y - half, width: drop.size, height: drop.size },
      "50%",
      drop.colour,
    );
    const flight = element.animate(
      [
        { transform: "translate(0px, 0px) scale(0.4)" },
        { transform: `translate(${drop.dx.toFixed(1)}px, ${drop.dy.toFixed(1)}px) scale(1)`, offset: 0.4 },
        { transform: `translate(${(drop.dx * 0.3).toFixed(1)}px, ${(drop.dy * 0.3).toFixed(1)}px) scale(0)` },
      ],
      { duration: drop.duration, delay: drop.delay, easing: EASING, fill: "both" },
    );
    removeWhenDone(layer, element, flight);
  }
}
