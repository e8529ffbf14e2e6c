// A button that acts only after being held (1400 ms unless told): pressed by
// the primary pointer (captured) or by Space/Enter, it fills up over the hold
// time and then runs `onHeld`. A release before that runs the fill back and,
// when the press was very short, shakes the button as a hint. Moving away,
// losing focus or the window, hiding the document or Escape cancel the hold;
// Escape is consumed so it does not also close what is open around it.

import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { IconName } from "../look/icons";
import { createHoldController, type HoldController, type HoldPhase } from "./hold-controller";
import { Icon } from "./Icon";
import { prefersReducedMotion } from "./motion";
import { replayAnimation } from "../effects/replayed-animation";

export interface HoldButtonProps {
  id?: string;
  icon?: IconName;
  children?: ReactNode;
  doneLabel?: ReactNode;
  hint?: ReactNode;
  holdMs?: number;
  disabled?: boolean;
  className?: string;
  /** Runs when the hold completes; the button stays done only when it resolves to true. */
  onHeld: () => unknown;
  onProgress?: (share: number) => void;
  /** Whether the button is hovered, focused or not idle. */
  onArmed?: (armed: boolean) => void;
}

type Source = { kind: "pointer"; id: number } | { kind: "key"; key: string } | null;

const defaultHoldMs = 1400;
const cancelDistancePx = 10;
const shakeFrames = [0, -4, 3, -2, 0].map((x) => ({ translate: `${x}px 0` }));

function distanceOutside(rect: DOMRect, x: number, y: number): number {
  const dx = Math.max(rect.left - x, 0, x - rect.right);
  const dy = Math.max(rect.top - y, 0, y - rect.bottom);
  return Math.hypot(dx, dy);
}

const isHoldKey = (key: string) => key === " " || key === "Enter";

export function HoldButton({
  id,
  icon,
  children,
  doneLabel,
  hint,
  holdMs = defaultHoldMs,
  disabled = false,
  className,
  onHeld,
  onProgress,
  onArmed,
}: HoldButtonProps) {
  const button = useRef<HTMLButtonElement>(null);
  const hintId = useId();
  const [phase, setPhase] = useState<HoldPhase>("idle");
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const source = useRef<Source>(null);
  const pressRect = useRef<DOMRect | null>(null);
  const latest = useRef({ holdMs, onHeld, onProgress, onArmed });
  latest.current = { holdMs, onHeld, onProgress, onArmed };

  const [hold] = useState<HoldController>(() =>
    createHoldController(() => ({
      holdMs: latest.current.holdMs,
      share(value) {
        button.current?.style.setProperty("--hb-p", value.toFixed(4));
        latest.current.onProgress?.(value);
      },
      phase(value) {
        if (value !== "holding") source.current = null;
        setPhase(value);
      },
      shake() {
        if (prefersReducedMotion()) return;
        const element = button.current;
        if (typeof element?.animate === "function") replayAnimation(element, "shake", shakeFrames, { duration: 320, easing: "ease-out" });
      },
      held: () => latest.current.onHeld(),
    })),
  );

  // Mount and unmount: the fill starts empty; going away stops the hold and
  // reports an empty fill unless the hold had completed.
  useLayoutEffect(() => {
    hold.revive();
    button.current?.style.setProperty("--hb-p", hold.share.toFixed(4));
    return () => {
      const wasDone = hold.phase === "done";
      hold.dispose();
      if (!wasDone) latest.current.onProgress?.(0);
      latest.current.onArmed?.(false);
    };
  }, [hold]);

  // The button's own size, for the fill and crest drawings.
  useLayoutEffect(() => {
    const element = button.current;
    if (!element) return;
    const write = () => {
      element.style.setProperty("--hb-w", `${element.offsetWidth}px`);
      element.style.setProperty("--hb-h", `${element.offsetHeight}px`);
    };
    write();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(write);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const armed = hovered || focused || phase !== "idle";
  const reportedArmed = useRef(false);
  useEffect(() => {
    if (reportedArmed.current === armed) return;
    reportedArmed.current = armed;
    latest.current.onArmed?.(armed);
  }, [armed]);

  // While holding: the window losing focus, the document hiding or Escape cancel.
  useEffect(() => {
    if (phase !== "holding") return;
    const cancel = () => hold.cancel();
    const onVisibility = () => document.visibilityState === "hidden" && cancel();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      cancel();
    };
    window.addEventListener("blur", cancel);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("blur", cancel);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [phase, hold]);

  useEffect(() => {
    if (disabled) hold.cancel();
  }, [disabled, hold]);

  const begin = (from: Source) => {
    if (disabled || !hold.start()) return false;
    source.current = from;
    pressRect.current = button.current?.getBoundingClientRect() ?? null;
    return true;
  };

  const byPointer = (pointerId: number) => source.current?.kind === "pointer" && source.current.id === pointerId;

  return (
    <button
      ref={button}
      id={id}
      type="button"
      className={className ? `stage-tool hold-tool ${className}` : "stage-tool hold-tool"}
      data-phase={phase}
      disabled={disabled}
      aria-describedby={hint === undefined ? undefined : hintId}
      style={
        {
          "--hb-hold": `${holdMs}ms`,
          "--hb-cycles": (holdMs / 1100).toFixed(4),
        } as CSSProperties
      }
      onContextMenu={(event) => event.preventDefault()}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={(event) => {
        setHovered(false);
        if (byPointer(event.pointerId)) hold.cancel();
      }}
      onPointerDown={(event) => {
        if (event.button !== 0 || !event.isPrimary) return;
        if (!begin({ kind: "pointer", id: event.pointerId })) return;
        try {
          event.currentTarget.setPointerCapture(event.pointerId);
        } catch {
          // a pointer that cannot be captured still holds
        }
      }}
      onPointerMove={(event) => {
        const rect = pressRect.current;
        if (!byPointer(event.pointerId) || !rect) return;
        if (distanceOutside(rect, event.clientX, event.clientY) > cancelDistancePx) hold.cancel();
      }}
      onPointerUp={(event) => {
        if (byPointer(event.pointerId)) hold.release(true);
      }}
      onPointerCancel={(event) => {
        if (byPointer(event.pointerId)) hold.cancel();
      }}
      onLostPointerCapture={(event) => {
        if (byPointer(event.pointerId)) hold.cancel();
      }}
      onKeyDown={(event) => {
        if (!isHoldKey(event.key)) return;
        event.preventDefault();
        if (!event.repeat) begin({ kind: "key", key: event.key });
      }}
      onKeyUp={(event) => {
        if (!isHoldKey(event.key)) return;
        event.preventDefault();
        if (source.current?.kind === "key" && source.current.key === event.key) hold.release(true);
      }}
      onFocus={() => setFocused(true)}
      onBlur={() => {
        setFocused(false);
        if (source.current?.kind === "key") hold.cancel();
      }}
    >
      <span className="hb-fill" aria-hidden="true" />
      <span className="hb-crest" aria-hidden="true" />
      <span className="hb-face hb-idle">
        {icon && <Icon name={icon} />}
        {children !== undefined && <span className="hb-label">{children}</span>}
      </span>
      <span className="hb-face hb-done" aria-hidden={phase !== "done"}>
        {doneLabel}
      </span>
      {hint !== undefined && (
        <span className="hb-hint" id={hintId}>
          {hint}
        </span>
      )}
    </button>
  );
}
