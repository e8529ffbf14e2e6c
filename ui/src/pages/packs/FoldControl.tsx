// A row of controls that folds away like a folding screen behind a tab, with a
// compact summary in its place. The folded state is kept in local storage; a
// row too narrow for the open control shows it folded, and a click then opens
// it only until the row has room again: above the row, over what lies there,
// so that nothing in the row moves or wraps.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useStill } from "../../controls";
import { createFrameLoop } from "../../look/frame-loop";
import { browserStorage, readItem, writeItem } from "../../state/storage";
import { foldTarget, isCramped, LeafSprings, leafLook } from "./fold-leaves";

export interface FoldControlProps {
  storageKey: string;
  leaves: readonly ReactNode[];
  summary: ReactNode;
  label: string;
  openTip: string;
  closeTip: string;
}

function gapOf(element: HTMLElement): number {
  const style = getComputedStyle(element);
  return parseFloat(style.columnGap || style.gap || "0") || 0;
}

export function FoldControl({ storageKey, leaves, summary, label, openTip, closeTip }: FoldControlProps) {
  const still = useStill();
  const [stored, setStored] = useState(() => readItem(browserStorage(), storageKey) === "1");
  const [cramped, setCramped] = useState(false);
  const [peek, setPeek] = useState(false);
  const [hover, setHover] = useState(false);
  const folded = cramped ? !peek : stored;
  const root = useRef<HTMLDivElement>(null);
  const tab = useRef<HTMLButtonElement>(null);
  const faces = useRef<(HTMLDivElement | null)[]>([]);
  const holders = useRef<(HTMLDivElement | null)[]>([]);
  const springs = useRef(new LeafSprings(leaves.length, folded));
  const jumping = useRef(true);

  const paint = () => {
    const amounts = springs.current.amounts();
    amounts.forEach((amount, index) => {
      const holder = holders.current[index];
      const face = faces.current[index];
      if (!holder || !face) return;
      const look = leafLook(amount, face.offsetWidth);
      holder.style.width = `${look.width}px`;
      holder.style.paddingLeft = `${look.gap}px`;
      face.style.opacity = String(look.opacity);
      const even = index % 2 === 0;
      face.style.transformOrigin = even ? "left center" : "right center";
      face.style.transform = look.angle === 0 ? "" : `perspective(520px) rotateY(${even ? -look.angle : look.angle}deg)`;
      face.style.setProperty("--crease", String(look.crease));
    });
  };

  const [loop] = useState(() =>
    createFrameLoop((now) => {
      const moving = springs.current.step(now);
      paint();
      return moving;
    }),
  );

  // Measures the row the control sits in.
  useLayoutEffect(() => {
    const element = root.current;
    const row = element?.parentElement;
    if (!element || !row || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const width = row.clientWidth;
      if (width === 0) {
        jumping.current = true;
        return;
      }
      const tabWidth = tab.current?.offsetWidth ?? 0;
      const leafWidths = faces.current.map((face) => face?.offsetWidth ?? 0);
      const others = Array.from(row.children)
        .filter((child) => child !== element)
        .reduce((sum, child) => sum + (child as HTMLElement).offsetWidth + gapOf(row), 0);
      const tight = isCramped(width, tabWidth, leafWidths, others);
      setCramped(tight);
      if (!tight) setPeek(false);
      requestAnimationFrame(() => requestAnimationFrame(() => (jumping.current = false)));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(row);
    // The row's other children and the leaves change what fits, too.
    for (const child of Array.from(row.children)) if (child !== element) observer.observe(child);
    for (const face of faces.current) if (face) observer.observe(face);
    measure();
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    // A cramped row has no room for the hint of the leaves either.
    const target = foldTarget(folded, hover && !cramped);
    springs.current.resize(leaves.length, folded);
    if (still || jumping.current) {
      springs.current.jump(target);
      paint();
      return;
    }
    springs.current.aim(target, performance.now(), hover);
    loop.start();
    return () => loop.stop();
  }, [folded, hover, cramped, still, leaves.length, loop]);

  const toggle = () => {
    if (cramped) {
      setPeek(!peek);
      return;
    }
    const next = !stored;
    setStored(next);
    writeItem(browserStorage(), storageKey, next ? "1" : "0");
  };

  return (
    <div ref={root} className={["fold", folded && "folded", cramped && "cramped"].filter(Boolean).join(" ")}>
      <button
        ref={tab}
        type="button"
        className="fold-tab"
        aria-expanded={!folded}
        aria-label={label}
        title={folded ? openTip : closeTip}
        onClick={toggle}
        onPointerEnter={() => setHover(true)}
        onPointerLeave={() => setHover(false)}
      >
        <span className="fold-bars" aria-hidden="true">
          <i />
          <i />
          <i />
        </span>
        <span className="fold-label">{label}</span>
      </button>
      <div className="fold-summary" aria-hidden={!folded}>
        {summary}
      </div>
      <div className="fold-leaves" inert={folded ? true : undefined}>
        {leaves.map((leaf, index) => (
          <div key={index} className="fold-leaf" ref={(node) => void (holders.current[index] = node)}>
            <div className="fold-face" ref={(node) => void (faces.current[index] = node)}>
              {leaf}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
