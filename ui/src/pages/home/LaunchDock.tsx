// The launch dock at the bottom of the home page: the launch view's tile,
// title, progress count and sub-line over a fill that runs while the launch
// is busy, the logs button and the large main button (start or cancel).
//
// Play is answered in the dock's own next frame: the dock alone shows the
// start, and the launch, which changes the whole page's state and the scene
// (slow to draw on a machine without a GPU), is sent once that frame is painted.

import { useMemo, useState, type CSSProperties } from "react";
import { Icon, SurfaceRim, Tile } from "../../controls";
import { Odometer } from "../../effects";
import { dockModel, STARTING_EVENT, useApp } from "../../state";
import { iconOf, mainButtonModel } from "./home-models";
import { useRiseOnChange } from "./use-rise";

export function LaunchDock() {
  const { t, launch: current, account, still, go, startLaunch, cancelLaunch } = useApp();
  const [pressed, setPressed] = useState(false);
  const starting = useMemo(() => dockModel(STARTING_EVENT, t), [t]);
  const launch = pressed ? starting : current;
  const button = mainButtonModel(launch.state, account, t);
  const titleRef = useRiseOnChange<HTMLDivElement>(launch.title, still);
  const buttonTitleRef = useRiseOnChange<HTMLSpanElement>(button.title, still);
  const classes = ["dock", "st", "glass"];
  if (launch.state !== "idle") classes.push("busy");
  if (launch.failed) classes.push("failed");

  const onMain = () => {
    if (pressed) return;
    if (button.action === "cancel") cancelLaunch();
    else if (current.state !== "idle" || account === null) startLaunch();
    else {
      setPressed(true);
      afterPaint(() => {
        startLaunch();
        setPressed(false);
      });
    }
  };

  return (
    <section className={classes.join(" ")} data-rim="" data-state={launch.state} style={{ "--p": `${launch.fill}%` } as CSSProperties}>
      <div className="dock-fill" aria-hidden="true" />
      <div className="dock-row">
        <span className={launch.spin ? "dock-tile turning" : "dock-tile"}>
          <Tile glyph={iconOf(launch.glyph)} background={launch.failed ? "var(--dock-tile-failed)" : "var(--dock-tile)"} />
        </span>
        <div className="dock-text">
          <div className="dock-title" ref={titleRef}>
            <span className="dock-title-text">{launch.title}</span>
            {launch.pct !== "" && (
              <span className="dock-pct">
                <Odometer text={launch.pct} />
              </span>
            )}
          </div>
          <div className="dock-sub" title={launch.sub}>
            {launch.sub}
          </div>
        </div>
        <button type="button" className="dock-logs" onClick={() => go("logs")}>
          <Icon name="terminal" />
          <span>{t("home.logs")}</span>
        </button>
        <button type="button" className={`dock-main ${button.action}`} data-state={launch.state} onClick={onMain}>
          <Icon name={button.glyph} className={button.spin ? "spin" : undefined} />
          <span className="dock-main-text">
            <span className="dock-main-title" ref={buttonTitleRef}>
              {button.title}
            </span>
            <span className="dock-main-sub">{button.sub}</span>
          </span>
        </button>
      </div>
      <SurfaceRim />
    </section>
  );
}

/** Runs `then` after the next frame is painted. */
function afterPaint(then: () => void): void {
  requestAnimationFrame(() => setTimeout(then, 0));
}
