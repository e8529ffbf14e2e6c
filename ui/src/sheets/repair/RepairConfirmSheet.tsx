// Before a repair: how many files are replaced and how much is downloaded,
// what changes and what stays safe.

import { Icon } from "../../controls";
import { useApp } from "../../state";
import { countText, formatBytes, formatCount } from "../../texts";
import { Sheet } from "../Sheet";
import { troubleCount, versionChangeText } from "./repair-view";

export function RepairConfirmSheet() {
  const { t, repair, openSheet, startRepair } = useApp();
  const report = repair.check;
  const versionChange = report ? versionChangeText(t, report) : null;

  return (
    <Sheet name="repair-confirm" width={560} title="repair.title" closable={false}>
      <div className="rep-head warn">
        <span className="rep-head-tile">
          <Icon name="warning" />
        </span>
        <div>
          <h3>{countText(t, "repair.replaceCount", troubleCount(report), formatCount(troubleCount(report)))}</h3>
          <p>{t("repair.replaceSize", formatBytes(report?.downloadBytes ?? 0))}</p>
        </div>
      </div>
      <div className="sheet-rows">
        {versionChange && (
          <div className="sheet-info">
            <Icon name="refresh" />
            <span>{versionChange}</span>
          </div>
        )}
        <div className="sheet-info">
          <Icon name="shield" />
          <span>{t("repair.safe")}</span>
        </div>
        <div className="sheet-info">
          <Icon name="check" />
          <span>{t("repair.rollback")}</span>
        </div>
      </div>
      <div className="sheet-actions">
        <button type="button" className="sbtn" onClick={() => openSheet("repair-result")}>
          {t("common.back")}
        </button>
        <button type="button" className="sbtn primary" id="repConfirm" onClick={startRepair}>
          <Icon name="wrench" />
          {t("repair.confirm")}
        </button>
      </div>
    </Sheet>
  );
}
