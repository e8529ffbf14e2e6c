// The activity record of the linked account: fetched anew each time the page
// is shown while the account may see it; an answer after the page was left,
// or after a newer call, is dropped.

import { useEffect, useRef, useState } from "react";
import type { CommunityActivity } from "../../service/types";
import { useApp } from "../../state";

export interface ActivityState {
  activity: CommunityActivity | null;
  failed: boolean;
}

export function useActivity(shown: boolean, allowed: boolean): ActivityState {
  const { service } = useApp();
  const [state, setState] = useState<ActivityState>({ activity: null, failed: false });
  const call = useRef(0);

  useEffect(() => {
    if (!allowed) {
      // Another account, or a lost capability: the old record is not this one's.
      call.current += 1;
      setState({ activity: null, failed: false });
      return;
    }
    if (!shown) return;
    const current = ++call.current;
    setState((before) => ({ ...before, failed: false }));
    service.communityActivity().then(
      (activity) => {
        if (current === call.current) setState({ activity, failed: false });
      },
      () => {
        if (current === call.current) setState((before) => ({ ...before, failed: true }));
      },
    );
    return () => {
      // Leaving the page drops what is still on its way.
      if (current === call.current) call.current += 1;
    };
  }, [shown, allowed, service]);

  return state;
}
