// The accounts: the list's fold, switching, removal, the two ways to add one,
// the pictures and kind shown for each, and the warning when their store fails.

import type { EventHandlers } from "../../service/types";
import { failureCode } from "../../service/failure";
import { accountKindKey } from "../accounts";
import type { OperationsOf, SliceContext } from "./types";

export interface AccountSlice {
  operations: OperationsOf<
    | "toggleAccounts"
    | "setAccounts"
    | "skinOf"
    | "headOf"
    | "kindOf"
    | "switchAccount"
    | "removeAccount"
    | "loginMicrosoft"
    | "cancelLogin"
    | "addOffline"
  >;
  handlers: Pick<EventHandlers, "accounts">;
  warnStorageFailure(): void;
}

export function createAccountSlice(ctx: SliceContext): AccountSlice {
  const { commit, data, deps, service, t } = ctx;

  return {
    operations: {
      toggleAccounts() {
        commit({ accountsOpen: !data().accountsOpen });
      },
      setAccounts(view) {
        commit({ accounts: view });
      },
      skinOf: (account) => account?.skin ?? deps.assets.defaultSkin,
      headOf: (account) => account?.head ?? deps.assets.defaultHead,
      kindOf: (account) => t()(accountKindKey(account)),
      async switchAccount(name) {
        try {
          commit({ accounts: await service.switchAccount(name), accountsOpen: false });
          ctx.toast(t()("account.switched", name));
        } catch (failure) {
          ctx.showError(failure);
        }
      },
      async removeAccount(name) {
        try {
          commit({ accounts: await service.removeAccount(name) });
          ctx.toast(t()("account.removed", name));
        } catch (failure) {
          ctx.showError(failure);
        }
      },
      async loginMicrosoft(expected) {
        commit({ loginTarget: expected, sheet: "ms" });
        try {
          const view = await service.loginMicrosoft(expected);
          commit({ accounts: view, accountsOpen: false, sheet: data().sheet === "ms" ? null : data().sheet });
          ctx.toast(t()("ms.success", view.current ?? ""));
        } catch (failure) {
          if (data().sheet === "ms") commit({ sheet: null });
          if (failureCode(failure) !== "login.cancelled") ctx.showError(failure);
        }
      },
      cancelLogin() {
        service.cancelLogin().catch(ctx.showError);
      },
      async addOffline(name, skinPath) {
        try {
          commit({ accounts: await service.addOffline(name, skinPath), accountsOpen: false, sheet: null });
          return true;
        } catch (failure) {
          ctx.showError(failure);
          return false;
        }
      },
    },
    handlers: {
      accounts(view) {
        commit({ accounts: view });
      },
    },
    warnStorageFailure() {
      ctx.toast(t()("error.account.storageFailure"), "error");
    },
  };
}
