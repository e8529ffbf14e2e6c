import type { Channel } from "../service/types";

/** The version as the sidebar shows it: " Beta" follows on the beta build channel. */
export function versionLabel(version: string, channel: Channel | string): string {
  return channel === "beta" ? `${version} Beta` : version;
}
