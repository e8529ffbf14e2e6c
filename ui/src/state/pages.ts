// The pages of the page, in drawing order (the order of the navigation).

export const pageNames = [
  "home",
  "changelog",
  "logs",
  "tesk",
  "configs",
  "servers",
  "shots",
  "packs",
  "game",
  "look",
  "lang",
  "about",
] as const;

export type PageName = (typeof pageNames)[number];

export function isPageName(name: string | null | undefined): name is PageName {
  return typeof name === "string" && (pageNames as readonly string[]).includes(name);
}

/** The preview flag `page` as the start page: home unless it names a page. */
export function startPage(page: string | null): PageName {
  return isPageName(page) ? page : "home";
}
