// The toasts at the foot of the window, announced politely.

import { Icon } from "../controls";
import { useApp } from "../state";

export function ToastStack() {
  const { toasts } = useApp();
  return (
    <div className="toasts" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast ${toast.kind}`}>
          <Icon name={toast.kind === "error" ? "warning" : "check"} />
          <span className="toast-text">{toast.text}</span>
        </div>
      ))}
    </div>
  );
}
