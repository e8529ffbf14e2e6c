// The window buttons at the top right: minimize, maximize or restore, close.
// The maximized state is asked at the start and on every resize, and the
// root element carries `data-max` while the window is maximized.

import { useEffect, useLayoutEffect, useState } from "react";
import { Icon, SurfaceRim } from "../controls";
import { useApp } from "../state";
import { useWindowHandle } from "./window-handle";

function MaximizeDrawing({ maximized }: { maximized: boolean }) {
  return (
    <svg className="win-max-drawing" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
      {maximized ? (
        <>
          <rect x="1" y="3.5" width="7.5" height="7.5" rx="1.8" />
          <path d="M3.5 3.5V2.8A1.8 1.8 0 0 1 5.3 1h3.9A1.8 1.8 0 0 1 11 2.8v3.9a1.8 1.8 0 0 1-1.8 1.8h-.7" />
        </>
      ) : (
        <rect x="1.5" y="1.5" width="9" height="9" rx="2.2" />
      )}
    </svg>
  );
}

export function WindowButtons() {
  const { t } = useApp();
  const handle = useWindowHandle();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!handle) return;
    let live = true;
    const ask = () =>
      handle.isMaximized().then(
        (value) => live && setMaximized(value),
        () => {},
      );
    ask();
    window.addEventListener("resize", ask);
    const stopListening = handle.onStateChange((value) => live && setMaximized(value));
    return () => {
      live = false;
      window.removeEventListener("resize", ask);
      stopListening();
    };
  }, [handle]);

  useLayoutEffect(() => {
    document.documentElement.toggleAttribute("data-max", maximized);
  }, [maximized]);

  const maxLabel = t(maximized ? "window.restore" : "window.maximize");
  return (
    <div className="win glass" data-rim="">
      <button id="winMin" type="button" aria-label={t("window.minimize")} title={t("window.minimize")} onClick={() => handle?.minimize()}>
        <Icon name="minimize" />
      </button>
      <button id="winMax" type="button" aria-label={maxLabel} title={maxLabel} onClick={() => handle?.toggleMaximize()}>
        <MaximizeDrawing maximized={maximized} />
      </button>
      <button id="winClose" type="button" aria-label={t("window.close")} title={t("window.close")} onClick={() => handle?.close()}>
        <Icon name="close" />
      </button>
      <SurfaceRim />
    </div>
  );
}
