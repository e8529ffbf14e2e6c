// A repair under way: its stage, percent and bar, the bytes when the share
// counts bytes, and the cancel button.

import { useApp } from "../../state";
import { formatBytes } from "../../texts";
import { Sheet } from "../Sheet";
import { ProgressBlock } from "./ProgressBlock";
import { runPercent } from "./repair-view";

export function RepairRunSheet() {
  const { t, repair, cancelRepair } = useApp();
  const progress = repair.progress;
  const { percent, byBytes } = runPercent(progress);
  const stage = progress?.stage ?? "preparing";

  return (
    <Sheet name="repair-run" width={560} title="repair.title" closable={false}>
      <ProgressBlock
        icon="refresh"
        spin
        text={t(`repair.stage.${stage}`, progress?.doneFiles ?? 0, progress?.totalFiles ?? 0)}
        textId="repT"
        percent={percent}
        percentId="repPct"
        fill={percent}
        barId="repBar"
      />
      {byBytes && progress && (
        <p className="sheet-note rep-size" id="repSize">
          {t("repair.prepared", formatBytes(progress.doneBytes), formatBytes(progress.totalBytes))}
        </p>
      )}
      <p className="sheet-note">{t("repair.rollback")}</p>
      <div className="sheet-actions">
        <button type="button" className="sbtn" id="repCancel" disabled={repair.cancelling} onClick={cancelRepair}>
          {t(repair.cancelling ? "common.cancelling" : "common.cancel")}
        </button>
      </div>
    </Sheet>
  );
}
