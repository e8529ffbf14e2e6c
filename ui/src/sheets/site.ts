// Addresses on the maker's web site that the sheets open.

import { buildSettings } from "../build-settings";

function siteRoot(): string {
  return buildSettings.websiteUrl;
}

/** The web site's account page. */
export function accountPageUrl(): string {
  return new URL("/account/", siteRoot()).href;
}

/** The web site's page of one announcement; the id is escaped so it stays one query value. */
export function announcementPageUrl(id: string | number): string {
  return `${new URL("/announcements/detail/", siteRoot()).href}?id=${encodeURIComponent(String(id))}`;
}

/** The web site's page of one shared configuration. */
export function configPageUrl(id: string): string {
  return `${new URL("/configs/detail/", siteRoot()).href}?id=${encodeURIComponent(id)}`;
}
