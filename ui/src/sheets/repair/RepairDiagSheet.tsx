// The game-file diagnostics: asked afresh each time the sheet opens, shown as
// preformatted lines, and copied to the clipboard on request.

import { useEffect, useRef, useState } from "react";
import { Icon } from "../../controls";
import { useApp } from "../../state";
import { Sheet } from "../Sheet";
import { diagBackSheet } from "./repair-view";

export const COPIED_MS = 1400;

export function RepairDiagSheet() {
  const { t, sheet, service, repair, openSheet } = useApp();
  const open = sheet === "repair-diag";
  const [lines, setLines] = useState<string[]>([]);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!open) return;
    let current = true;
    // A failed request keeps the lines shown before.
    service
      .diagnostics()
      .then((reply) => {
        if (current && Array.isArray(reply)) setLines(reply);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [open, service]);

  useEffect(
    () => () => {
      if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    },
    [],
  );

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(lines.join("\n"));
    } catch {
      return;
    }
    setCopied(true);
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => {
      copiedTimer.current = null;
      setCopied(false);
    }, COPIED_MS);
  };

  return (
    <Sheet name="repair-diag" width={760} title="repair.diagTitle" closable={false}>
      <p className="sheet-note">{t("repair.diagNote")}</p>
      <pre className="rep-diag" id="diagText">
        {lines.join("\n")}
      </pre>
      <div className="sheet-actions">
        <button type="button" className="sbtn" onClick={() => openSheet(diagBackSheet(repair))}>
          {t("common.back")}
        </button>
        <button type="button" className="sbtn primary" id="diagCopy" onClick={() => void copy()}>
          <Icon name={copied ? "check" : "copy"} />
          {t(copied ? "common.copied" : "common.copy")}
        </button>
      </div>
    </Sheet>
  );
}
