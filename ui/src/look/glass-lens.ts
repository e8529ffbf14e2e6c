// The glass lens: an SVG displacement filter whose map pushes the backdrop
// outwards near the edges of a rounded rectangle, so glass bends the photo
// behind it. Only Chromium engines apply SVG filters in backdrop filters;
// elsewhere the panels keep their plain blur.

import { previewFlags } from "../service/preview-flags";

const SVG = "http://www.w3.org/2000/svg";

/** Whether this engine gets lenses: its user agent names Chrome and the preview did not turn them off. */
export function lensSupported(userAgent: string, noLens: boolean): boolean {
  return /Chrome\//.test(userAgent) && !noLens;
}

/**
 * The displacement map as RGBA bytes: red and green carry the outward
 * direction, strongest on the edge and gone `depth` pixels inside.
 */
export function lensMap(width: number, height: number, radius: number, depth: number): Uint8ClampedArray<ArrayBuffer> {
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const jx = x + 0.5 - width / 2;
      const jy = y + 0.5 - height / 2;
      const dx = Math.abs(jx) - (width / 2 - radius);
      const dy = Math.abs(jy) - (height / 2 - radius);
      const e = Math.hypot(Math.max(dx, 0), Math.max(dy, 0));
      const s = Math.min(Math.max(dx, dy), 0) + e - radius;
      const u = Math.min(Math.max(-s / depth, 0), 1);
      let vx: number;
      let vy: number;
      if (e > 0) {
        vx = (Math.max(dx, 0) / e) * Math.sign(jx);
        vy = (Math.max(dy, 0) / e) * Math.sign(jy);
      } else if (dx > dy) {
        [vx, vy] = [Math.sign(jx), 0];
      } else {
        [vx, vy] = [0, Math.sign(jy)];
      }
      const r = (1 - u) ** 2.2;
      const at = (y * width + x) * 4;
      pixels[at] = 128 - vx * r * 127;
      pixels[at + 1] = 128 - vy * r * 127;
      pixels[at + 2] = 128;
      pixels[at + 3] = 255;
    }
  }
  return pixels;
}

/**
 * Adds the lens filter `id` to the hidden definitions element "lenses" and
 * returns "url(#id)"; null when this engine gets no lens or the size is empty.
 */
export function glassLens(
  id: string,
  width: number,
  height: number,
  radius: number,
  depth: number,
  scale: number,
): string | null {
  if (!lensSupported(navigator.userAgent, previewFlags.noLens)) return null;
  const w = Math.round(width);
  const h = Math.round(height);
  const defs = document.getElementById("lenses");
  if (!defs || w <= 0 || h <= 0) return null;
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d");
  if (!context) return null;
  context.putImageData(new ImageData(lensMap(w, h, radius, depth), w, h), 0, 0);

  document.getElementById(id)?.remove();
  const filter = document.createElementNS(SVG, "filter");
  setAttributes(filter, { id, x: "0", y: "0", width: "100%", height: "100%", "color-interpolation-filters": "sRGB" });
  const image = document.createElementNS(SVG, "feImage");
  setAttributes(image, {
    href: canvas.toDataURL(),
    x: "0",
    y: "0",
    width: "100%",
    height: "100%",
    preserveAspectRatio: "none",
    result: "map",
  });
  const displace = document.createElementNS(SVG, "feDisplacementMap");
  setAttributes(displace, {
    in: "SourceGraphic",
    in2: "map",
    scale: String(scale),
    xChannelSelector: "R",
    yChannelSelector: "G",
  });
  filter.append(image, displace);
  defs.appendChild(filter);
  return `url(#${id})`;
}

function setAttributes(element: Element, attributes: Record<string, string>): void {
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
}

/**
 * Builds the page's own lenses once the fonts have loaded: the navigation pill's
 * at its size then, and the dragged slider thumb's with its style rule.
 */
export async function buildPageLenses(pill: HTMLElement | null): Promise<void> {
  await document.fonts?.ready;
  if (pill) {
    const lens = glassLens("lens-pill", pill.offsetWidth, pill.offsetHeight, 14, 7, 16);
    if (lens) pill.style.backdropFilter = `${lens} brightness(1.12) saturate(1.2)`;
  }
  const thumb = glassLens("lens-thumb", 40, 26, 13, 11, 26);
  if (thumb) {
    const rule = document.createElement("style");
    rule.textContent = `.slider.drag b { backdrop-filter: ${thumb} saturate(1.5) }`;
    document.head.appendChild(rule);
  }
}
