// A segmented choice: one tab per option with a pill sliding under the chosen
// one. The pill is measured after every render; its first placement, and every
// placement in still mode, jumps instead of sliding.

import { useLayoutEffect, useRef, type ReactNode } from "react";
import { useStill } from "./motion";

export interface SegmentedOption<T extends string | number> {
  value: T;
  label: ReactNode;
  badge?: ReactNode;
}

export interface SegmentedProps<T extends string | number> {
  value: T;
  options: ReadonlyArray<SegmentedOption<T>>;
  onChange: (value: T) => void;
  small?: boolean;
}

export function Segmented<T extends string | number>({ value, options, onChange, small }: SegmentedProps<T>) {
  const still = useStill();
  const list = useRef<HTMLDivElement>(null);
  const pill = useRef<HTMLSpanElement>(null);
  const placed = useRef(false);

  const place = (jump: boolean) => {
    const bar = pill.current;
    if (!bar) return;
    const chosen = list.current?.querySelector<HTMLElement>(".seg-o.on");
    if (jump) bar.style.transition = "none";
    if (chosen) {
      bar.style.width = `${chosen.offsetWidth}px`;
      bar.style.transform = `translateX(${chosen.offsetLeft}px)`;
      bar.style.opacity = "";
      placed.current = true;
    } else {
      bar.style.opacity = "0";
    }
    if (jump) {
      void bar.offsetWidth; // apply the jump before transitions come back
      bar.style.transition = "";
    }
  };

  useLayoutEffect(() => place(!placed.current || still));

  // A late font or a container resize moves the tabs without a render.
  useLayoutEffect(() => {
    const element = list.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => place(true));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  return (
    <div ref={list} className={small ? "seg small" : "seg"} role="tablist">
      <span ref={pill} className="seg-pill" aria-hidden="true" />
      {options.map((option) => {
        const on = option.value === value;
        return (
          <button
            key={String(option.value)}
            type="button"
            role="tab"
            aria-selected={on}
            className={on ? "seg-o on" : "seg-o"}
            onClick={() => onChange(option.value)}
          >
            <span className="seg-l">{option.label}</span>
            {option.badge !== undefined && option.badge !== null && <span className="seg-b">{option.badge}</span>}
          </button>
        );
      })}
    </div>
  );
}
