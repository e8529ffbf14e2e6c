// Copying the kept log lines as plain text, with the button's short-lived
// "copied" / "copy failed" label.

import { useCallback, useEffect, useRef, useState } from "react";
import type { LogLine } from "../../service/types";

export const COPY_LABEL_MS = 1400;

export type CopyLabel = "logs.copy" | "logs.copied" | "logs.copyFailed";

export function logText(lines: readonly LogLine[]): string {
  return lines.map((line) => line.text).join("\n");
}

async function writeClipboard(text: string): Promise<void> {
  if (typeof navigator === "undefined" || !navigator.clipboard) throw new Error("no clipboard");
  await navigator.clipboard.writeText(text);
}

export function useCopyLog(lines: readonly LogLine[]): { label: CopyLabel; copy(): Promise<void> } {
  const [label, setLabel] = useState<CopyLabel>("logs.copy");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);

  const copy = useCallback(async () => {
    let outcome: CopyLabel;
    try {
      await writeClipboard(logText(lines));
      outcome = "logs.copied";
    } catch {
      outcome = "logs.copyFailed";
    }
    if (!mounted.current) return;
    setLabel(outcome);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setLabel("logs.copy");
    }, COPY_LABEL_MS);
  }, [lines]);

  return { label, copy };
}
