// The greeting at the top left of the home page with its two chips: the game
// the client is for, and the players online with a pulsing dot.

import { useLayoutEffect, useRef } from "react";
import { BlurText, blurTextIn, Odometer, usePageShown } from "../../effects";
import { useApp, useExtras } from "../../state";
import { GrassBlock } from "./GrassBlock";
import { greeting } from "./home-models";

export function HomeGreeting() {
  const { t, account, still } = useApp();
  const { onlineCount } = useExtras();
  const shown = usePageShown();
  const heading = useRef<HTMLHeadingElement>(null);
  const text = greeting(account, t);
  const name = account?.name ?? null;

  // The letters come in each time the page is shown and whenever the name changes.
  useLayoutEffect(() => {
    const element = heading.current;
    if (still || !shown || !element) return;
    const running = blurTextIn(element);
    return () =>
      running.forEach((animation) => {
        animation.finished.catch(() => {});
        animation.cancel();
      });
  }, [still, shown, name]);

  return (
    <header className="home-greet st">
      <h1 className="home-title on-photo" ref={heading}>
        {still ? text : <BlurText text={text} />}
      </h1>
      <div className="home-chips">
        <span className="chip game-chip">
          <GrassBlock />
          <span>{t("home.chip")}</span>
        </span>
        {onlineCount !== null && (
          <span className="chip online-chip" title={t("home.onlineHint")}>
            <span className="online-dot" aria-hidden="true" />
            <span className="online-count">
              <Odometer text={onlineCount.toLocaleString()} />
            </span>
            <span>{t("home.online")}</span>
          </span>
        )}
      </div>
    </header>
  );
}
