// A titled navigation group that folds into a stack of cards showing only the
// current page's entry in front. The rows move on springs; every frame the
// rows are laid out straight in the DOM and the sidebar re-places its pill.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Chevron } from "../controls";
import { useApp } from "../state";
import { browserStorage } from "../state/storage";
import { layoutGroup, type GroupLayout } from "./fold-layout";
import { createFoldMotion, SNAP_FRAMES, type FoldMotion } from "./fold-motion";
import { readFolded, storeFolded } from "./folded-storage";
import { createFrameLoop } from "../look/frame-loop";
import type { NavEntry } from "./nav-table";
import { NavItem } from "./NavItem";

export interface NavGroupProps {
  /** Text key of the group's title. */
  title: string;
  items: NavEntry[];
  /** Called whenever the group's layout moved. */
  onMove?: () => void;
}

function frontOf(items: readonly NavEntry[], page: string): number {
  return Math.max(0, items.findIndex((item) => item.page === page));
}

function paint(layout: GroupLayout, rows: (HTMLElement | null)[], stack: HTMLElement | null, badge: HTMLElement | null) {
  layout.rows.forEach((row, i) => {
    const style = rows[i]?.style;
    if (!style) return;
    if (!row.moved) {
      for (const name of ["transform", "z-index", "opacity", "clip-path", "--card", "--content"]) style.removeProperty(name);
      return;
    }
    style.transform = `translateY(${row.shift.toFixed(2)}px) scale(${row.scale.toFixed(4)})`;
    style.zIndex = String(row.zIndex);
    style.opacity = row.opacity.toFixed(3);
    style.setProperty("--card", row.card.toFixed(3));
    style.setProperty("--content", row.content.toFixed(3));
    if (row.clipTop > 0) style.clipPath = `inset(${row.clipTop.toFixed(2)}px 0 0 0)`;
    else style.removeProperty("clip-path");
  });
  if (stack) stack.style.height = layout.height === null ? "" : `${layout.height.toFixed(2)}px`;
  if (badge) badge.style.opacity = layout.badge.toFixed(3);
}

export function NavGroup({ title, items, onMove }: NavGroupProps) {
  const { page, still, t } = useApp();
  const [folded, setFolded] = useState(() => readFolded(browserStorage()).includes(title));
  const motion = useRef<FoldMotion | null>(null);
  motion.current ??= createFoldMotion(items.length, frontOf(items, page), folded, still);
  const rows = useRef<(HTMLButtonElement | null)[]>([]);
  const stack = useRef<HTMLDivElement>(null);
  const badge = useRef<HTMLSpanElement>(null);
  const moved = useRef(onMove);
  moved.current = onMove;

  const lay = useCallback(() => {
    const springs = motion.current;
    if (!springs) return;
    paint(layoutGroup(springs.rows(), springs.peek()), rows.current, stack.current, badge.current);
    moved.current?.();
  }, []);

  const loop = useRef(createFrameLoop(() => false));
  useEffect(() => {
    // The first frames after the start snap every change; the loop runs
    // through them even when nothing moves, so later changes spring.
    let framesRun = 0;
    loop.current = createFrameLoop((now, dt) => {
      const moving = motion.current?.step(now, dt) ?? false;
      lay();
      framesRun += 1;
      return moving || framesRun < SNAP_FRAMES;
    });
    loop.current.start();
    return () => loop.current.stop();
  }, [lay]);

  const changed = useCallback(() => {
    lay();
    loop.current.start();
  }, [lay]);

  useLayoutEffect(() => {
    motion.current?.setFront(frontOf(items, page), performance.now());
    changed();
  }, [items, page, changed]);

  const toggle = () => {
    const next = !folded;
    motion.current?.setFolded(next, performance.now());
    storeFolded(browserStorage(), title, next);
    setFolded(next);
    changed();
  };
  const hoverTitle = (on: boolean) => {
    motion.current?.setTitleHover(on, performance.now());
    changed();
  };
  const hoverStack = (on: boolean) => {
    motion.current?.setStackHover(on, performance.now());
    changed();
  };

  const name = t(title);
  const hint = t(folded ? "nav.unfold" : "nav.fold", name);
  return (
    <div className={folded ? "nav-group folded" : "nav-group"}>
      <button
        type="button"
        className="nav-title"
        aria-expanded={!folded}
        title={hint}
        onClick={toggle}
        onPointerEnter={() => hoverTitle(true)}
        onPointerLeave={() => hoverTitle(false)}
      >
        <span>{name}</span>
        <Chevron />
      </button>
      <div
        ref={stack}
        className="nav-stack"
        onPointerEnter={() => folded && hoverStack(true)}
        onPointerLeave={() => hoverStack(false)}
      >
        {items.map((item, i) => (
          <NavItem key={item.page} item={item} folded={folded} rowRef={(element) => void (rows.current[i] = element)} />
        ))}
        <span ref={badge} className="nav-badge" aria-hidden="true">
          +{items.length - 1}
        </span>
        <button
          type="button"
          className="nav-stack-open"
          aria-label={t("nav.unfold", name)}
          title={t("nav.unfold", name)}
          inert={!folded}
          onClick={toggle}
        />
      </div>
    </div>
  );
}
