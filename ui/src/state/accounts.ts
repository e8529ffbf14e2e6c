// Readings of the accounts view that many parts of the page share.

import type { AccountEntry, AccountsView } from "../service/types";

/** The account key "TYPE:name", or the word null without an account. */
export function accountKey(account: AccountEntry | null): string {
  return account ? `${account.type}:${account.name}` : "null";
}

export function currentAccount(view: AccountsView): AccountEntry | null {
  return view.accounts.find((entry) => entry.name === view.current) ?? null;
}

export function otherAccounts(view: AccountsView): AccountEntry[] {
  return view.accounts.filter((entry) => entry.name !== view.current);
}

/** The text key of an account's kind and sign-in state. */
export function accountKindKey(account: AccountEntry): string {
  if (account.type === "OFFLINE") return "account.offline";
  switch (account.state) {
    case "online":
      return "account.online";
    case "verifying":
      return "account.verifying";
    case "failed":
      return "account.failed";
    default:
      return "account.signedOut";
  }
}
