// Following the end of the log box: it stays at the newest line until the
// player scrolls up, and follows again once they scroll back near the end.

import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

/** Within this distance of the end the box counts as following. */
export const FOLLOW_SLACK_PX = 40;

export function isNearEnd(box: Pick<HTMLElement, "scrollHeight" | "scrollTop" | "clientHeight">): boolean {
  return box.scrollHeight - box.scrollTop - box.clientHeight < FOLLOW_SLACK_PX;
}

/**
 * Keeps `box` at its end whenever `count` changes while `shown` and the
 * follow flag is on; also when the page comes into view, since a hidden box
 * cannot be scrolled. Returns the scroll handler for the box.
 */
export function useFollowTail(box: RefObject<HTMLElement | null>, count: number, shown: boolean): () => void {
  const following = useRef(true);

  const onScroll = useCallback(() => {
    if (box.current) following.current = isNearEnd(box.current);
  }, [box]);

  useLayoutEffect(() => {
    const element = box.current;
    if (!shown || !following.current || !element) return;
    element.scrollTop = element.scrollHeight;
  }, [box, count, shown]);

  return onScroll;
}
