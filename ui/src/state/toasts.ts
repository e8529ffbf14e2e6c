// Toasts: short messages at the foot of the window, at most three at a time.

export type ToastKind = "info" | "error";

export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

export const TOAST_LIMIT = 3;
export const TOAST_LIFETIME_MS = 4600;

/** The list after a new toast: the last two stay and the new one is appended. */
export function withToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list.slice(-(TOAST_LIMIT - 1)), toast];
}

export function withoutToast(list: readonly Toast[], id: number): Toast[] {
  return list.filter((toast) => toast.id !== id);
}
