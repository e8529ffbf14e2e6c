// The frame every sheet is drawn in: a centred glass card with a header (its
// title and, when closable, a close button), the content and the rim. It is
// open while the application state's `sheet` equals its name; it enters on
// the "--spring" easing, leaves in 260 ms when no sheet follows, and is cut
// off at once when another sheet takes its place. A hidden sheet keeps its
// place in the page, hidden. `onClose` runs each time it stops being the open
// sheet, before its exit (what the closing means for the state must not wait on
// a motion, which a slow page may finish late), and `onClosed` each time it
// ends up hidden, however it was closed (for resetting what it draws).

import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Icon, SurfaceRim } from "../controls";
import type { SheetName } from "../state";
import { useApp } from "../state";
import { createSheetMotion, springMotion } from "./sheet-motion";
import "./sheets.css";

export interface SheetProps {
  name: SheetName;
  /** Width in design pixels. */
  width: number;
  /** Text key of the title. */
  title: string;
  closable?: boolean;
  onClose?: () => void;
  onClosed?: () => void;
  children?: ReactNode;
}

type Phase = "hidden" | "open" | "leaving";

/** The phase that follows when `sheet` changes. */
function nextPhase(phase: Phase, name: SheetName, sheet: SheetName | null, still: boolean): Phase {
  if (sheet === name) return "open";
  if (phase === "open" && sheet === null && !still) return "leaving";
  return "hidden";
}

export function Sheet({ name, width, title, closable = true, onClose, onClosed, children }: SheetProps) {
  const { sheet, still, t, closeSheet } = useApp();
  const ref = useRef<HTMLElement>(null);
  const titleId = useId();
  const [motion] = useState(createSheetMotion);
  const [phase, setPhase] = useState<Phase>(sheet === name ? "open" : "hidden");
  const [seenSheet, setSeenSheet] = useState(sheet);
  if (sheet !== seenSheet) {
    // Follow the state in the same render, so a leaving card is still drawn.
    setSeenSheet(sheet);
    setPhase(nextPhase(phase, name, sheet, still));
  }
  const drawnPhase = useRef<Phase>(phase);
  const closing = useRef(onClose);
  closing.current = onClose;
  const closed = useRef(onClosed);
  closed.current = onClosed;
  // What had the focus before the sheet opened; it gets it back afterwards.
  const returnFocus = useRef<Element | null>(null);

  useLayoutEffect(() => {
    const before = drawnPhase.current;
    drawnPhase.current = phase;
    if (before === phase) return;
    if (before === "open") closing.current?.();
    const element = ref.current;
    if (phase === "open" && element) {
      if (before === "hidden") returnFocus.current = document.activeElement;
      if (still) motion.stop();
      else motion.enter(element, springMotion(), before === "leaving");
      return;
    }
    if (phase === "leaving" && element) {
      motion.leave(element, () => {
        if (drawnPhase.current === "leaving") setPhase("hidden");
      });
      return;
    }
    motion.stop();
    if (phase === "hidden") {
      const back = returnFocus.current;
      returnFocus.current = null;
      const focused = document.activeElement;
      const focusLost = focused === null || focused === document.body || (element?.contains(focused) ?? false);
      if (focusLost && back instanceof HTMLElement && back.isConnected) back.focus({ preventScroll: true });
      else if (focusLost && focused instanceof HTMLElement && focused !== document.body) focused.blur();
      closed.current?.();
    }
  }, [phase, still, motion]);

  // The focus moves into the card when it opens.
  useEffect(() => {
    const element = ref.current;
    if (phase !== "open" || !element || element.contains(document.activeElement)) return;
    const first = element.querySelector<HTMLElement>("[data-autofocus]");
    (first ?? element).focus({ preventScroll: true });
  }, [phase]);

  useEffect(() => () => motion.stop(), [motion]);

  return (
    <section
      ref={ref}
      className="sheet glass"
      data-m={name}
      data-rim=""
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      tabIndex={-1}
      hidden={phase === "hidden"}
      inert={phase !== "open"}
      style={{ width }}
    >
      <header className="sheet-head">
        <h2 id={titleId}>{t(title)}</h2>
        {closable && (
          <button type="button" className="sheet-x" aria-label={t("common.close")} title={t("common.close")} onClick={closeSheet}>
            <Icon name="close" />
          </button>
        )}
      </header>
      <div className="sheet-body">{children}</div>
      <SurfaceRim />
    </section>
  );
}
