// The 1-pixel rim of a glass surface and its pointer spot. The rim is an SVG
// outline over the parent stroked with a radial gradient whose centre the
// pointer tracker moves (cx/cy in design pixels); the outline follows the
// parent's top-left corner radius and is re-measured when the parent resizes.

import { useId, useLayoutEffect, useRef, useState } from "react";

interface Outline {
  width: number;
  height: number;
  radius: number;
}

/** The outline of a box of `width` x `height` whose corner radius is `corner`. */
export function rimOutline(width: number, height: number, corner: number): Outline {
  const radius = Math.max(0, Math.min(corner, width / 2, height / 2) - 0.5);
  return { width, height, radius };
}

function measure(element: SVGSVGElement): Outline | null {
  const parent = element.parentElement;
  if (!parent) return null;
  const corner = parseFloat(getComputedStyle(parent).borderTopLeftRadius) || 0;
  return rimOutline(parent.offsetWidth, parent.offsetHeight, corner);
}

export function GlassRim() {
  const gradientId = `rim${useId().replace(/:/g, "")}`;
  const ref = useRef<SVGSVGElement>(null);
  const [outline, setOutline] = useState<Outline | null>(null);

  useLayoutEffect(() => {
    const element = ref.current;
    const parent = element?.parentElement;
    if (!element || !parent) return;
    const update = () => {
      const next = measure(element);
      setOutline((previous) =>
        previous && next && previous.width === next.width && previous.height === next.height && previous.radius === next.radius
          ? previous
          : next,
      );
    };
    update();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(update);
    observer.observe(parent);
    return () => observer.disconnect();
  }, []);

  const width = outline?.width ?? 0;
  return (
    <svg ref={ref} className="rim" aria-hidden="true" focusable="false">
      <defs>
        <radialGradient id={gradientId} gradientUnits="userSpaceOnUse" cx={(width * 0.3).toFixed(1)} cy="-40" r="520">
          <stop className="rim-a" offset="0" />
          <stop className="rim-b" offset="0.62" />
          <stop className="rim-c" offset="1" />
        </radialGradient>
      </defs>
      {outline && outline.width > 1 && outline.height > 1 && (
        <rect
          x="0.5"
          y="0.5"
          width={outline.width - 1}
          height={outline.height - 1}
          rx={outline.radius}
          ry={outline.radius}
          fill="none"
          stroke={`url(#${gradientId})`}
          strokeWidth="1"
        />
      )}
    </svg>
  );
}

/** The light spot and the rim that every glass surface ends with (the surface carries `data-rim`). */
export function SurfaceRim() {
  return (
    <>
      <div className="spot" aria-hidden="true" />
      <GlassRim />
    </>
  );
}
