// One navigation row: the entry's tile and label; marked while its page is
// the current page, and a click goes there.

import type { Ref } from "react";
import { Tile } from "../controls";
import { useApp } from "../state";
import type { NavEntry } from "./nav-table";

export interface NavItemProps {
  item: NavEntry;
  /** The row lies in a folded group: hidden from assistive technology and out of the tab order. */
  folded?: boolean;
  rowRef?: Ref<HTMLButtonElement>;
}

export function NavItem({ item, folded = false, rowRef }: NavItemProps) {
  const { page, go, t } = useApp();
  const marked = page === item.page;
  return (
    <button
      ref={rowRef}
      type="button"
      className={marked ? "nav-item on" : "nav-item"}
      data-page={item.page}
      aria-current={marked ? "page" : undefined}
      aria-hidden={folded || undefined}
      tabIndex={folded ? -1 : undefined}
      onClick={() => go(item.page)}
    >
      <Tile glyph={item.glyph} background={item.background} />
      <span className="nav-label">{t(item.label)}</span>
    </button>
  );
}
