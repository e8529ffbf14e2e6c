// Community status readings that need no request.

import type { AccountEntry, CommunityStatus } from "../service/types";

export const PLAYERS_ONLINE_MS = 60_000;

export const offlineCommunity: CommunityStatus = { mode: "offline", capabilities: [], account: null };
export const unavailableCommunity: CommunityStatus = { mode: "unavailable", capabilities: [], account: null };

/** The status that follows from the account alone, or undefined when the back end must be asked. */
export function communityWithoutRequest(account: AccountEntry | null): CommunityStatus | null | undefined {
  if (account === null) return null;
  if (account.type === "OFFLINE") return offlineCommunity;
  return undefined;
}

/** A capability counts only while the account is linked. */
export function hasCapability(community: CommunityStatus | null, capability: string): boolean {
  return community?.mode === "linked" && community.capabilities.includes(capability);
}
