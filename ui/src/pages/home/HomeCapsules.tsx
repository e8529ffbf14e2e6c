// The two capsules of the home page: the newest change (over a bending glass
// lens where the engine has one) and the wardrobe's door with the worn cape.

import { useContext, useEffect, useRef } from "react";
import { CapeGlyph, Chevron, GlassRim, TypeBadge } from "../../controls";
import { usePageShown } from "../../effects";
import { glassLens } from "../../look/glass-lens";
import { CapeDropContext } from "../../drop/wardrobe-target";
import { useApp } from "../../state";
import { capsuleEntry, wornCapeName } from "./home-models";

export const CAPSULE_LENS = { id: "lens-capsule", radius: 22, depth: 16, scale: 30, extra: "blur(5px) saturate(1.5)" } as const;

export function ChangelogCapsule() {
  const { t, changelog, go } = useApp();
  const shown = usePageShown();
  const entry = capsuleEntry(changelog);
  const background = useRef<HTMLSpanElement>(null);
  const lensFor = useRef<string | null>(null);
  const entryKey = entry ? `${entry.type}\n${entry.text}` : null;

  // The lens is cut to the capsule's size once the fonts are in, and again for
  // a new first entry; a capsule that had no size yet (page hidden) waits until shown.
  useEffect(() => {
    const element = background.current;
    if (!element || entryKey === null || !shown || lensFor.current === entryKey) return;
    let live = true;
    void Promise.resolve(document.fonts?.ready).then(() => {
      if (!live || !element.isConnected) return;
      const lens = glassLens(CAPSULE_LENS.id, element.offsetWidth, element.offsetHeight, CAPSULE_LENS.radius, CAPSULE_LENS.depth, CAPSULE_LENS.scale);
      if (element.offsetWidth > 0 && element.offsetHeight > 0) lensFor.current = entryKey;
      if (lens) element.style.backdropFilter = `${lens} ${CAPSULE_LENS.extra}`;
    });
    return () => {
      live = false;
    };
  }, [entryKey, shown]);

  if (!entry) return null;
  return (
    <button type="button" className="capsule change-capsule st glass" data-rim="" onClick={() => go("changelog")}>
      <span className="capsule-bg" ref={background} aria-hidden="true" />
      <TypeBadge type={entry.type} t={t} />
      <span className="capsule-text">{entry.text}</span>
      <Chevron />
      <GlassRim />
    </button>
  );
}

export function CapeCapsule() {
  const { t, account, launch } = useApp();
  const wardrobe = useContext(CapeDropContext);
  if (!account || launch.state !== "idle") return null;
  const worn = wornCapeName(wardrobe?.capes ?? null, t);
  return (
    <button type="button" className="capsule cape-capsule st glass" data-rim="" onClick={() => wardrobe?.openStudio()}>
      <span className="capsule-bg" aria-hidden="true" />
      <span className="cape-mark">
        <CapeGlyph />
      </span>
      <span className="capsule-text">{t("cape.title")}</span>
      {worn !== null && <span className="capsule-worn">{worn}</span>}
      <Chevron />
      <GlassRim />
    </button>
  );
}
