// Toasts: each one shows for its lifetime, then leaves the list.

import { errorText } from "../texts";
import { TOAST_LIFETIME_MS, withToast, withoutToast, type ToastKind } from "../toasts";
import type { OperationsOf, StoreCore } from "./types";

export function createToastSlice(core: StoreCore): OperationsOf<"toast" | "showError"> {
  const { commit, data, timers, t } = core;
  let counter = 0;

  function toast(text: string, kind: ToastKind = "info"): void {
    const id = ++counter;
    commit({ toasts: withToast(data().toasts, { id, kind, text }) });
    timers.timeout(() => commit({ toasts: withoutToast(data().toasts, id) }), TOAST_LIFETIME_MS);
  }

  function showError(failure: unknown): void {
    toast(errorText(t(), failure), "error");
  }

  return { toast, showError };
}
