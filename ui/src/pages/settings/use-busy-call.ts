// A busy flag around a command: set from the click until the call ends; a
// rejection shows the error toast and the page keeps its state.

import { useCallback, useEffect, useRef, useState } from "react";
import { useApp } from "../../state";

export function useBusyCall(): [boolean, (call: () => Promise<unknown>) => void] {
  const { showError } = useApp();
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(
    (call: () => Promise<unknown>) => {
      setBusy(true);
      call()
        .catch(showError)
        .finally(() => {
          if (mounted.current) setBusy(false);
        });
    },
    [showError],
  );
  return [busy, run];
}
