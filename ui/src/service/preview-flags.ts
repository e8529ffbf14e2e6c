// The preview flags: keys of the page address's query string that put the
// page into a chosen state at start-up. Read once when this module is first
// evaluated; the shell's own page address carries none.

export interface PreviewFlags {
  still: boolean;
  noScene: boolean;
  noAvatar: boolean;
  noLens: boolean;
  page: string;
  tint: string | null;
  accountsOpen: boolean;
  studio: boolean;
  capes: string | null;
  scene: boolean;
  state: string | null;
  tesk: string | null;
  notice: boolean;
  session: string | null;
  modal: string | null;
  fidgets: string | null;
  bored: boolean;
}

/** The flags of one query string ("?a&b=c" or "a&b=c"); a key counts as present even with an empty value. */
export function readPreviewFlags(search: string): PreviewFlags {
  const query = new URLSearchParams(search);
  const present = (key: string) => query.has(key);
  const value = (key: string) => query.get(key);
  return {
    still: present("still"),
    noScene: present("noscene"),
    noAvatar: present("noavatar"),
    noLens: present("nolens"),
    page: value("page") || "home",
    tint: value("tint"),
    accountsOpen: value("acc") === "1",
    studio: present("studio"),
    capes: value("capes"),
    scene: present("scene"),
    state: value("state"),
    tesk: value("tesk"),
    notice: present("notice"),
    session: value("session"),
    modal: value("modal"),
    fidgets: value("fidget"),
    bored: present("bored"),
  };
}

export const previewFlags: PreviewFlags = readPreviewFlags(typeof location === "undefined" ? "" : location.search);
