// The frame of one page: shown only while it is the shown page, telling its
// descendants whether it is shown, with its entrance each time it is shown
// again and the entrance and the leaving fade cancelled when it is hidden.

import { useLayoutEffect, useRef, type ReactNode } from "react";
import { PageShownContext } from "../effects/page-shown";
import { useApp, type PageName } from "../state";
import { endPageFade } from "../state/pageFade";
import { enterView, softMotion } from "../frame/entrances";

export interface PageViewProps {
  name: PageName;
  children?: ReactNode;
}

export function PageView({ name, children }: PageViewProps) {
  const { shownPage, still } = useApp();
  const shown = shownPage === name;
  const view = useRef<HTMLElement>(null);
  // null until the first render: a page shown from the start has no entrance.
  const wasShown = useRef<boolean | null>(null);
  const running = useRef<Animation[]>([]);

  useLayoutEffect(() => {
    const before = wasShown.current;
    wasShown.current = shown;
    const element = view.current;
    if (!element || before === shown) return;
    // The leaving motion of the last switch holds its faded end only until here.
    endPageFade(element);
    if (!shown) {
      for (const animation of running.current) animation.cancel();
      running.current = [];
      return;
    }
    if (before === null || still) return;
    running.current = enterView(element, softMotion());
  }, [shown, still]);

  return (
    <section ref={view} className="view" data-v={name} hidden={!shown}>
      <PageShownContext.Provider value={shown}>{children}</PageShownContext.Provider>
    </section>
  );
}
