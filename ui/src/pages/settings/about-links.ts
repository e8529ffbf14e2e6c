// The about page's credit links. The addresses are settings of the build:
// the maker's web site is the sidebar's, the other two are the public source
// repository and the cloud provider's channel.

import { buildSettings } from "../../build-settings";

export interface CreditLink {
  /** Text key of the row's title. */
  title: string;
  /** Text key of the hint, or null when the address itself is shown. */
  hint: string | null;
  /** What the row shows at its end: a text key, or a fixed text. */
  detail: { key: string } | { text: string } | null;
  address: string;
}

/** A repository's name as its row shows it: the last two parts of its address, "owner / name". */
export function repositoryName(address: string): string {
  const parts = new URL(address).pathname.split("/").filter((part) => part !== "");
  return parts.slice(-2).join(" / ");
}

export const creditLinks: readonly CreditLink[] = [
  { title: "link.website", hint: null, detail: null, address: buildSettings.websiteUrl },
  {
    title: "about.repo",
    hint: "about.repoHint",
    detail: { text: repositoryName(buildSettings.clientSourceUrl) },
    address: buildSettings.clientSourceUrl,
  },
  { title: "about.cloud", hint: "about.cloudHint", detail: { key: "about.cloudName" }, address: buildSettings.cloudUrl },
];

/** An address as the website row shows it under its title: without the scheme and the closing slash. */
export function shownAddress(address: string): string {
  return address.replace(/^https?:\/\//, "").replace(/\/$/, "");
}
