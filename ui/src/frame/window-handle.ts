// The launcher window as the frame drives it: minimize, maximize, close,
// the maximized state and the title bar's drag. Inside the shell these are
// the shell's window operations; outside it there is no handle and the
// buttons do nothing.

import { createContext, useContext } from "react";
import { WINDOW_STATE_EVENT } from "../look/frame-pacer";
import type { Transport } from "../service/transport";

export interface WindowHandle {
  minimize(): void;
  toggleMaximize(): void;
  close(): void;
  isMaximized(): Promise<boolean>;
  /** Moves the window with the pointer press that is under way. */
  startDrag(): void;
  /** Calls `listener` when the shell reports a change of the maximized state; answers the removal. */
  onStateChange(listener: (maximized: boolean) => void): () => void;
}

/** The event the shell raises on the window when the maximized state (among others) changes. */
const STATE_EVENT = WINDOW_STATE_EVENT;

export function shellWindowHandle(transport: Transport, events: EventTarget = window): WindowHandle {
  const run = (op: Parameters<Transport["window"]>[0]) => void transport.window(op).catch(() => {});
  return {
    minimize: () => run("minimize"),
    toggleMaximize: () => run("toggle_maximize"),
    close: () => run("close"),
    isMaximized: () => transport.window<boolean>("is_maximized").then((value) => value === true),
    startDrag: () => run("start_drag"),
    onStateChange(listener) {
      const handle = (event: Event) => {
        const detail = (event as CustomEvent<{ maximized?: unknown } | null>).detail;
        listener(detail?.maximized === true);
      };
      events.addEventListener(STATE_EVENT, handle);
      return () => events.removeEventListener(STATE_EVENT, handle);
    },
  };
}

export const WindowHandleContext = createContext<WindowHandle | null>(null);

export function useWindowHandle(): WindowHandle | null {
  return useContext(WindowHandleContext);
}
