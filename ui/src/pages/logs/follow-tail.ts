// Following the end of the log box: it stays at the newest line until the
// player scrolls up, and follows again once they scroll back near the end.

import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Within this distance of the end the box counts as following. */
export const FOLLOW_SLACK_PX = 40;

export function isNearEnd(box: Pick<HTMLElement, "scrollHeight" | "scrollTop" | "clientHeight">): boolean {
  return box.scrollHeight - box.scrollTop - box.clientHeight < FOLLOW_SLACK_PX;
}

export interface FollowFlag {
  /** Whether the box follows its end, for drawing the rows there before it scrolls. */
  following: boolean;
  onScroll(): void;
  /** The flag as the last scroll left it. */
  readonly now: RefObject<boolean>;
}

/** The follow flag: on at first, and after every scroll of `box` whether it is near its end. */
export function useFollowFlag(box: RefObject<HTMLElement | null>): FollowFlag {
  const now = useRef(true);
  const [following, setFollowing] = useState(true);
  const onScroll = useCallback(() => {
    if (!box.current) return;
    now.current = isNearEnd(box.current);
    setFollowing(now.current);
  }, [box]);
  return { following, onScroll, now };
}

/**
 * Keeps `box` at its end whenever its `content` or that content's height,
 * `extent`, changes while `shown` and the follow flag is on; also when the
 * page comes into view, since a hidden box cannot be scrolled. Coming back
 * near the end waits for new lines to move the box.
 */
export function useFollowTail(
  box: RefObject<HTMLElement | null>,
  flag: FollowFlag,
  content: unknown,
  extent: number,
  shown: boolean,
): void {
  const { now } = flag;
  useLayoutEffect(() => {
    const element = box.current;
    if (!shown || !now.current || !element) return;
    element.scrollTop = element.scrollHeight;
  }, [box, now, content, extent, shown]);
}
