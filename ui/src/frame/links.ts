// The sidebar's footer links: the maker's web site, chat community, video
// channel and source repository. The addresses are settings of the build.

import type { IconName } from "../look/icons";

export interface SidebarLink {
  /** Text key of the tooltip and label. */
  title: string;
  address: string;
  glyph: IconName;
}

export const sidebarLinks: SidebarLink[] = [
  { title: "link.website", address: "https://tesk.example/", glyph: "web" },
  { title: "link.discord", address: "https://discord.example/tesk", glyph: "discord" },
  { title: "link.bilibili", address: "https://video.example/tesk", glyph: "bilibili" },
  { title: "link.github", address: "https://github.example/tesk/launcher", glyph: "github" },
];
