// The files check: what is checked, its progress while it runs, and otherwise
// the last failure or notice with the button that starts it.

import { Icon } from "../../controls";
import { useApp } from "../../state";
import { countText, formatCount, platformWord } from "../../texts";
import { Sheet } from "../Sheet";
import { FactRows } from "./FactRows";
import { ProgressBlock } from "./ProgressBlock";
import { failureText } from "./repair-view";

export function RepairStartSheet() {
  const { t, repair, gameRoot, platform, service, showError, closeSheet, startCheck } = useApp();
  const checking = repair.phase === "checking";
  const failed = repair.phase === "checkFailed" && repair.failure !== null;
  const notice =
    repair.notice === "cancelled" ? "repair.cancelledNotice" : repair.notice === "expired" ? "repair.expiredNotice" : null;
  const { scanDone, scanTotal } = repair;
  const percent = scanTotal > 0 ? Math.round((scanDone / scanTotal) * 100) : null;

  return (
    <Sheet name="repair-start" width={620} title="repair.title" closable={false}>
      <FactRows
        facts={[
          { label: t("repair.gameDir"), value: gameRoot, mono: true },
          { label: t("repair.platform"), value: platformWord(platform) },
        ]}
      />
      {checking ? (
        <>
          <ProgressBlock
            id="scanProg"
            icon="search"
            text={scanTotal > 0 ? countText(t, "repair.scanning", scanTotal, formatCount(scanDone), formatCount(scanTotal)) : t("repair.fetching")}
            textId="scanT"
            percent={percent}
            fill={percent}
          />
          <div className="sheet-actions">
            <button type="button" className="sbtn" id="scanCancel" onClick={() => service.cancelRepair().catch(showError)}>
              {t("common.cancel")}
            </button>
          </div>
        </>
      ) : (
        <>
          {failed && (
            <p className="sheet-note bad job-callout" id="checkError">
              {failureText(t, repair.failure!)}
            </p>
          )}
          {notice && <p className="sheet-text">{t(notice)}</p>}
          {!failed && !notice && <p className="sheet-text">{t("repair.intro")}</p>}
          <div className="sheet-info">
            <Icon name="shield" />
            <span>{t("repair.safe")}</span>
          </div>
          <div className="sheet-actions">
            <button type="button" className="sbtn" onClick={closeSheet}>
              {t("common.close")}
            </button>
            <button type="button" className="sbtn primary" id="startCheck" onClick={startCheck}>
              <Icon name="search" />
              {t("repair.startCheck")}
            </button>
          </div>
        </>
      )}
    </Sheet>
  );
}
