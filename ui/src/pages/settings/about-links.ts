// The about page's credit links. The addresses are settings of the build:
// the maker's web site is the sidebar's, the other two are the public source
// repository and the cloud provider's channel.

import { sidebarLinks } from "../../frame/links";

export interface CreditLink {
  /** Text key of the row's title. */
  title: string;
  /** Text key of the hint, or null when the address itself is shown. */
  hint: string | null;
  /** What the row shows at its end: a text key, or a fixed text. */
  detail: { key: string } | { text: string } | null;
  address: string;
}

const website = sidebarLinks.find((link) => link.title === "link.website")?.address ?? "https://tesk.example/";

export const creditLinks: readonly CreditLink[] = [
  { title: "link.website", hint: null, detail: null, address: website },
  { title: "about.repo", hint: "about.repoHint", detail: { text: "Quendrel / Legacy-TeskClient" }, address: "https://github.example/Quendrel/Legacy-TeskClient" },
  { title: "about.cloud", hint: "about.cloudHint", detail: { key: "about.cloudName" }, address: "https://video.example/tesk-cloud" },
];

/** An address as the website row shows it under its title: without the scheme and the closing slash. */
export function shownAddress(address: string): string {
  return address.replace(/^https?:\/\//, "").replace(/\/$/, "");
}
