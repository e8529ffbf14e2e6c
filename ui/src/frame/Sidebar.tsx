// The sidebar: brand, account block, navigation, footer, and around the
// navigation the selection pill, the goo burst and the proximity glow.

import { useEffect, useLayoutEffect, useRef, type PointerEvent } from "react";
import { SurfaceRim } from "../controls";
import { buildPageLenses } from "../look/glass-lens";
import { stageScale } from "../look/stage";
import { PRODUCT_NAME } from "../product";
import { LOGO_MARK } from "../service/page-assets";
import { useApp } from "../state";
import { AccountBlock } from "./AccountBlock";
import { gooBurst } from "./goo-burst";
import { navEntryOf, navGroups } from "./nav-table";
import { NavGroup } from "./NavGroup";
import { NavItem } from "./NavItem";
import { SidebarFooter } from "./SidebarFooter";
import { useSelectionPill } from "./use-selection-pill";
import { StudioPanel } from "../wardrobe";

/** How far (design pixels) the glow reaches from a row's centre. */
const GLOW_REACH = 78;

function clearGlow(side: HTMLElement): void {
  for (const item of side.querySelectorAll<HTMLElement>(".nav-item")) item.style.removeProperty("--near");
}

export function Sidebar() {
  const { page, still, accountsOpen, launcherBuildChannel } = useApp();
  const side = useRef<HTMLElement>(null);
  const pill = useRef<HTMLDivElement>(null);
  const goo = useRef<HTMLDivElement>(null);
  const placePill = useSelectionPill(side, pill, still);
  const lensBuilt = useRef(false);
  const lastPage = useRef<string | null>(null);

  useLayoutEffect(() => {
    placePill();
    const previous = lastPage.current;
    lastPage.current = page;
    const aside = side.current;
    const layer = goo.current;
    const entry = navEntryOf(page);
    if (previous === null || previous === page || still || !aside || !layer || !entry) return;
    const marked = aside.querySelector<HTMLElement>(".nav-item.on");
    if (!marked) return;
    const scale = stageScale(aside);
    const from = aside.getBoundingClientRect();
    const box = marked.getBoundingClientRect();
    gooBurst(
      layer,
      {
        left: (box.left - from.left) / scale,
        top: (box.top - from.top) / scale,
        width: box.width / scale,
        height: box.height / scale,
      },
      aside.offsetWidth,
      entry.background,
    );
  }, [page, still, placePill]);

  useEffect(() => {
    if (lensBuilt.current) return;
    lensBuilt.current = true;
    void buildPageLenses(pill.current).then(placePill);
  }, [placePill]);

  useEffect(() => {
    if (accountsOpen && side.current) clearGlow(side.current);
  }, [accountsOpen]);

  const glow = (event: PointerEvent<HTMLElement>) => {
    const aside = side.current;
    if (!aside || still || accountsOpen) return;
    const scale = stageScale(aside);
    for (const item of aside.querySelectorAll<HTMLElement>(".nav-item")) {
      const box = item.getBoundingClientRect();
      const f = Math.max(0, 1 - Math.abs(event.clientY - (box.top + box.height / 2)) / scale / GLOW_REACH);
      item.style.setProperty("--near", (f * f).toFixed(3));
    }
  };

  return (
    <aside
      ref={side}
      className="side"
      data-rim=""
      onPointerMove={glow}
      onPointerLeave={() => side.current && clearGlow(side.current)}
    >
      <div className="side-glass" aria-hidden="true" />
      <div ref={goo} className="fx-goo" aria-hidden="true" />
      <div className="brand">
        <img className="brand-mark" src={LOGO_MARK} alt="" width={30} height={30} />
        <h2 className="brand-name">{PRODUCT_NAME}</h2>
        {launcherBuildChannel === "beta" && <span className="brand-beta">Beta</span>}
      </div>
      <AccountBlock />
      <nav className="side-nav">
        {navGroups.map((group, index) =>
          group.title ? (
            <NavGroup key={group.title} title={group.title} items={group.items} onMove={placePill} />
          ) : (
            <div key={`plain-${index}`} className="nav-plain">
              {group.items.map((item) => (
                <NavItem key={item.page} item={item} />
              ))}
            </div>
          ),
        )}
      </nav>
      <div ref={pill} className="pill" aria-hidden="true" />
      <SidebarFooter />
      <StudioPanel />
      <SurfaceRim />
    </aside>
  );
}
