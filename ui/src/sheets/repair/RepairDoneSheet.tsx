// A finished repair: success, or what stopped it with the way to try again.

import { Icon } from "../../controls";
import type { RepairResult } from "../../service/types";
import { useApp } from "../../state";
import { formatBytes, formatCount, type TextFunction } from "../../texts";
import { Sheet } from "../Sheet";
import { failureText } from "./repair-view";

interface DoneHead {
  title: string;
  sub: string | null;
}

function headOf(t: TextFunction, result: RepairResult | null): DoneHead {
  const outcome = result?.outcome ?? "success";
  if (outcome === "success") return { title: t("repair.doneTitle"), sub: t("repair.doneSub") };
  if (outcome === "cancelled") return { title: t("repair.cancelledTitle"), sub: t("repair.cancelledSub") };
  const failure = result?.failure ? failureText(t, result.failure) : null;
  return { title: t(outcome === "partial" ? "repair.partialTitle" : "repair.failedTitle"), sub: failure };
}

export function RepairDoneSheet() {
  const { t, repair, openSheet, closeSheet, startCheck, startRepair } = useApp();
  const result = repair.result;
  const success = (result?.outcome ?? "success") === "success";
  const head = headOf(t, result);
  const diskNeed = result?.failure === "diskFull" && result.requiredBytes > 0;
  const summary = t(
    "repair.summary",
    formatCount(result?.repaired ?? 0),
    formatCount(result?.skipped ?? 0),
    formatCount(result?.notAttempted ?? 0),
    formatCount(result?.latest?.issues.length ?? 0),
  );

  return (
    <Sheet name="repair-done" width={560} title="repair.title" closable={false}>
      <div className={success ? "rep-head good" : "rep-head warn"}>
        <span className="rep-head-tile">
          <Icon name={success ? "check" : "warning"} />
        </span>
        <div>
          <h3 id="repDoneTitle">{head.title}</h3>
          {head.sub && <p>{head.sub}</p>}
        </div>
      </div>
      {diskNeed && result && (
        <p className="sheet-note bad">
          {t("repair.diskNeed", formatBytes(result.requiredBytes), formatBytes(result.availableBytes))}
        </p>
      )}
      <p className="rep-summary" id="repSummary">
        {summary}
      </p>
      {success && <p className="sheet-note">{t(result?.receiptDeferred ? "repair.deferredNote" : "repair.launchNote")}</p>}
      <div className="sheet-actions rep-actions">
        {!success && (
          <>
            <button type="button" className="sbtn ghost" onClick={() => openSheet("repair-files")}>
              <Icon name="list" />
              {t("repair.files")}
            </button>
            <button type="button" className="sbtn ghost" onClick={() => openSheet("repair-diag")}>
              <Icon name="diagnostics" />
              {t("repair.diagnostics")}
            </button>
            <span className="rep-gap" />
            <button type="button" className="sbtn" id="repAgain" onClick={result?.latest ? startRepair : startCheck}>
              <Icon name="refresh" />
              {t("repair.retry")}
            </button>
          </>
        )}
        <button type="button" className="sbtn primary" id="repDone" onClick={closeSheet}>
          {t(success ? "common.done" : "common.close")}
        </button>
      </div>
    </Sheet>
  );
}
