// The settings slider: a thumb on a track that follows the pointer while it
// is held, stores the value rounded to the step, stretches like rubber past
// the ends and answers the arrow keys. Positions are taken in design pixels,
// so the stage's scale does not change how far a drag moves the value.

import { useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { stageScale } from "../../look/stage";
import { useApp } from "../../state";
import { keyedValue, rubberStretch, sliderReading, trackFraction, type SliderRange } from "./slider-rules";

export interface SliderProps extends SliderRange {
  value: number;
  label: string;
  onChange: (value: number) => void;
  /** Shown under the track (ticks or end labels). */
  children?: ReactNode;
}

interface Drag {
  raw: number;
  stretch: number;
}

export function Slider({ value, min, max, step, label, onChange, children }: SliderProps) {
  const { still } = useApp();
  const element = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const range = { min, max, step };

  const follow = (event: PointerEvent<HTMLDivElement>) => {
    const box = element.current;
    if (!box) return;
    const scale = stageScale(box) || 1;
    const rect = box.getBoundingClientRect();
    const reading = sliderReading((event.clientX - rect.left) / scale, rect.width / scale, range);
    setDrag({ raw: reading.raw, stretch: still ? 0 : rubberStretch(reading.overshoot) });
    if (reading.value !== value) onChange(reading.value);
  };

  const start = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    event.currentTarget.focus();
    follow(event);
  };

  const end = (event: PointerEvent<HTMLDivElement>) => {
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    setDrag(null);
  };

  const key = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = keyedValue(event.key, value, range);
    if (next === null) return;
    event.preventDefault();
    if (next !== value) onChange(next);
  };

  const fraction = trackFraction(drag ? drag.raw : value, range);
  const stretch = drag?.stretch ?? 0;
  const style = { "--u": fraction.toFixed(4) } as CSSProperties;
  const thumb: CSSProperties | undefined =
    stretch === 0
      ? undefined
      : { transform: `translateX(${(stretch / 2).toFixed(2)}px) scaleX(${(1 + Math.abs(stretch) / 40).toFixed(3)})` };

  return (
    <div className="slider-wrap">
      <div
        ref={element}
        className={drag ? "slider drag" : "slider"}
        role="slider"
        tabIndex={0}
        aria-label={label}
        aria-valuemin={min}
        aria-valuemax={max}
        aria-valuenow={value}
        style={style}
        onPointerDown={start}
        onPointerMove={(event) => drag && follow(event)}
        onPointerUp={end}
        onPointerCancel={end}
        onKeyDown={key}
      >
        <i className="slider-track" aria-hidden="true">
          <i className="slider-fill" />
        </i>
        <b aria-hidden="true" style={thumb} data-stretch={stretch === 0 ? undefined : stretch.toFixed(2)} />
      </div>
      {children && <div className="slider-scale">{children}</div>}
    </div>
  );
}
