// The action picker: a glass rail at the right edge of the stage with one
// button per action. It is narrow on the home page and widens with labels in
// the wardrobe; icons near the pointer grow a little.

import { useContext, useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import { SurfaceRim } from "../controls";
import { CapeDropContext } from "../drop/wardrobe-target";
import { stageScale } from "../look/stage";
import { useApp } from "../state";
import { actionNames } from "./actions";
import { ActionPictogram } from "./ActionPictogram";
import "./action-bar.css";

/** The magnification of an icon whose centre lies `distance` design pixels from the pointer. */
export function magnification(distance: number): number {
  const g = Math.max(0, 1 - Math.abs(distance) / 96);
  return 1 + 0.38 * g * g;
}

export function ActionBar() {
  const { t, action, setAction, page, launch, language, still } = useApp();
  const studio = useContext(CapeDropContext)?.studio ?? false;
  const rail = useRef<HTMLDivElement>(null);
  const [mark, setMark] = useState<{ top: number; height: number } | null>(null);
  const [fontsReady, setFontsReady] = useState(0);

  useLayoutEffect(() => {
    let live = true;
    document.fonts?.ready.then(() => live && setFontsReady((n) => n + 1));
    return () => {
      live = false;
    };
  }, []);

  const shown = page === "home" && launch.state === "idle";

  // The highlight block sits under the current button; its place is measured, not computed, and
  // only while the rail is shown: a hidden rail (a language changed on another page) has no size.
  useLayoutEffect(() => {
    if (!shown) return;
    const current = rail.current?.querySelector<HTMLElement>("button.on");
    setMark(current ? { top: current.offsetTop, height: current.offsetHeight } : null);
  }, [action, language, fontsReady, studio, shown]);

  const magnify = (event: PointerEvent<HTMLDivElement>) => {
    const element = rail.current;
    if (!element || still) return;
    const scale = stageScale(element);
    for (const icon of element.querySelectorAll<HTMLElement>(".act-ico-wrap")) {
      const box = icon.getBoundingClientRect();
      const distance = (event.clientY - (box.top + box.height / 2)) / scale;
      icon.style.setProperty("--mag", magnification(distance).toFixed(3));
    }
  };
  const settle = () => {
    for (const icon of rail.current?.querySelectorAll<HTMLElement>(".act-ico-wrap") ?? []) {
      icon.style.removeProperty("--mag");
    }
  };

  return (
    <div
      ref={rail}
      className={`studio-acts glass${studio ? " wide" : ""}`}
      data-rim=""
      hidden={!shown}
      onPointerMove={magnify}
      onPointerLeave={settle}
    >
      {mark && <div className="act-mark" style={{ transform: `translateY(${mark.top}px)`, height: mark.height }} />}
      {actionNames.map((name) => {
        const label = t(`cape.action.${name}`);
        const on = name === action;
        return (
          <button
            key={name}
            type="button"
            className={on ? "on" : undefined}
            data-action={name}
            title={label}
            aria-label={label}
            aria-pressed={on}
            onClick={() => setAction(name)}
          >
            <span className="act-ico-wrap">
              <ActionPictogram action={name} />
            </span>
            <span className="act-label">{label}</span>
          </button>
        );
      })}
      <SurfaceRim />
    </div>
  );
}
