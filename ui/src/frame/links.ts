// The sidebar's footer links: the maker's web site, chat community, video
// channel and source repository. The addresses are settings of the build.

import { buildSettings } from "../build-settings";
import type { IconName } from "../look/icons";

export interface SidebarLink {
  /** Text key of the tooltip and label. */
  title: string;
  address: string;
  glyph: IconName;
}

export const sidebarLinks: SidebarLink[] = [
  { title: "link.website", address: buildSettings.websiteUrl, glyph: "web" },
  { title: "link.discord", address: buildSettings.discordUrl, glyph: "discord" },
  { title: "link.bilibili", address: buildSettings.videoUrl, glyph: "bilibili" },
  { title: "link.github", address: buildSettings.sourceUrl, glyph: "github" },
];
