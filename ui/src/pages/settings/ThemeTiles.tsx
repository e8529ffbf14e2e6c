// The theme buttons: each theme's swatch with a pixel shimmer on hover, a
// glare under the pointer, a check mark on the current one and its label.
// A click changes the theme with the transition spreading from that point.

import { useState, type CSSProperties, type MouseEvent, type PointerEvent } from "react";
import { Icon } from "../../controls";
import { PixelField } from "../../effects";
import { useApp, type ThemeName } from "../../state";
import { glareAt, rgbText, shimmerColors, themeOrder, themeSwatches } from "./theme-swatches";

function ThemeTile({ theme }: { theme: ThemeName }) {
  const { t, tint, still, changeTint } = useApp();
  const [hover, setHover] = useState(false);
  const swatch = themeSwatches[theme];
  const on = tint === theme;

  const glare = (event: PointerEvent<HTMLButtonElement>) => {
    const [gx, gy] = glareAt(event.clientX, event.clientY, event.currentTarget.getBoundingClientRect());
    event.currentTarget.style.setProperty("--gx", gx);
    event.currentTarget.style.setProperty("--gy", gy);
  };

  const choose = (event: MouseEvent<HTMLButtonElement>) => {
    // A keyboard click has no pointer place: the transition starts at the button's centre.
    let { clientX: x, clientY: y } = event;
    if (event.detail === 0) {
      const box = event.currentTarget.getBoundingClientRect();
      x = box.left + box.width / 2;
      y = box.top + box.height / 2;
    }
    changeTint(theme, x, y);
  };

  return (
    <button
      type="button"
      className={on ? "th on" : "th"}
      data-theme={theme}
      aria-pressed={on}
      style={{ "--sw": rgbText(swatch) } as CSSProperties}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      onPointerMove={glare}
      onClick={choose}
    >
      <span className="th-swatch">
        {!still && <PixelField colors={shimmerColors(swatch)} hover={hover} />}
        <span className="th-glare" aria-hidden="true" />
        <span className="th-check" aria-hidden="true">
          <Icon name="check" />
        </span>
      </span>
      <span className="th-label">{t(`theme.${theme}`)}</span>
    </button>
  );
}

export function ThemeTiles() {
  return (
    <div className="themes">
      {themeOrder.map((theme) => (
        <ThemeTile key={theme} theme={theme} />
      ))}
    </div>
  );
}
