// The navigation table: the pages in the sidebar, in order, grouped. A group
// with a title can fold into a stack of cards; the others cannot.

import type { IconName } from "../look/icons";
import type { PageName } from "../state/pages";

export interface NavEntry {
  page: PageName;
  /** Text key of the row's label. */
  label: string;
  glyph: IconName;
  /** The tile's CSS background. */
  background: string;
}

export interface NavGroupEntry {
  /** Text key of the group's title, or null for a group that cannot fold. */
  title: string | null;
  items: NavEntry[];
}

export const navGroups: NavGroupEntry[] = [
  {
    title: null,
    items: [
      { page: "home", label: "nav.home", glyph: "home", background: "linear-gradient(110deg,#59c173,#5d26c1)" },
      { page: "changelog", label: "nav.changelog", glyph: "document", background: "#3b82f6" },
      { page: "logs", label: "nav.logs", glyph: "terminal", background: "#4f5f56" },
    ],
  },
  {
    title: "nav.tesk",
    items: [
      { page: "tesk", label: "nav.account", glyph: "user", background: "linear-gradient(135deg,#f5a524,#e2558a)" },
      { page: "configs", label: "nav.configs", glyph: "sliders", background: "#2f80ed" },
      { page: "servers", label: "nav.servers", glyph: "server", background: "#1f9d6b" },
      { page: "shots", label: "nav.shots", glyph: "camera", background: "#c2477a" },
      { page: "packs", label: "nav.packs", glyph: "image", background: "#7c5cd6" },
    ],
  },
  {
    title: "nav.settings",
    items: [
      { page: "game", label: "nav.game", glyph: "monitor", background: "#e8a91b" },
      { page: "look", label: "nav.look", glyph: "sun", background: "#6a3fd2" },
      { page: "lang", label: "nav.lang", glyph: "translate", background: "#14a39a" },
    ],
  },
  {
    title: null,
    items: [{ page: "about", label: "nav.about", glyph: "info", background: "#84958a" }],
  },
];

export function navEntryOf(page: string): NavEntry | null {
  for (const group of navGroups) {
    const entry = group.items.find((item) => item.page === page);
    if (entry) return entry;
  }
  return null;
}

const HEX_COLOUR = /#[0-9a-f]{6}\b|#[0-9a-f]{3}\b/gi;

/** The hex colours found in a tile background, in order; the accent green when none. */
export function tileColours(background: string): string[] {
  const found = background.match(HEX_COLOUR);
  return found && found.length > 0 ? found : ["#5fe08f"];
}
