// Packing the diagnostics archive: one export at a time, the saved file shown
// in the file manager afterwards. The logs page and the crash sheet share it.

import { useCallback, useRef, useState } from "react";
import { useApp } from "./AppProvider";
import { collectPageReport } from "./page-report";

export interface DiagnosticsExport {
  busy: boolean;
  run(): Promise<void>;
}

export function useDiagnosticsExport(): DiagnosticsExport {
  const { service, t, toast, showError } = useApp();
  const [busy, setBusy] = useState(false);
  // A ref, not the state: a second click before the next render must see the run.
  const running = useRef(false);

  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      const saved = await service.exportDiagnostics(collectPageReport());
      if (saved !== null) {
        toast(t("diag.saved"));
        service.revealDiagnostics().catch(() => {});
      }
    } catch (failure) {
      showError(failure);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, [service, t, toast, showError]);

  return { busy, run };
}
