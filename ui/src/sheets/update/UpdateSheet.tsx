// The launcher update: the new and the current version, the state of the
// download, what changed, and the buttons that start, cancel or defer it.

import { Icon, TypeBadge } from "../../controls";
import { versionLabel } from "../../texts/version-label";
import { LOGO_MARK } from "../../service/page-assets";
import type { UpdateRun } from "../../state";
import { useApp } from "../../state";
import { formatBytes } from "../../texts";
import { Sheet } from "../Sheet";
import { ProgressBlock } from "../repair";
import { changeLine } from "./change-line";
import "./update.css";

type BusyRun = Extract<UpdateRun, { phase: "downloading" | "verifying" | "restarting" }>;

function isBusy(run: UpdateRun): run is BusyRun {
  return run.phase === "downloading" || run.phase === "verifying" || run.phase === "restarting";
}

const BUSY_TEXT: Record<BusyRun["phase"], string> = {
  downloading: "update.downloading",
  verifying: "update.verifying",
  restarting: "update.restarting",
};

export function UpdateSheet() {
  const { t, update, updateRun: run, service, showError, closeSheet, startUpdate } = useApp();
  const busy = isBusy(run);
  const failed = run.phase === "failed";
  const required = update?.required ?? false;
  const percent = run.phase === "downloading" ? Math.round(run.percent) : busy ? 100 : 0;
  const lines = (update?.changelog ?? []).map(changeLine);
  const installerUrl = update?.installer?.url ?? null;

  const openInstaller = () => {
    if (installerUrl) service.openUrl(installerUrl).catch(showError);
  };

  return (
    <Sheet name="update" width={600} title="update.title" closable={false}>
      {update && (
        <div className="up-head">
          <span className="up-mark">
            <img src={LOGO_MARK} alt="" width={34} height={34} />
          </span>
          <div className="up-head-text">
            <h3>{t("update.newVersion", versionLabel(update.latestVersion, update.channel))}</h3>
            <p>
              {t(
                "update.current",
                versionLabel(update.currentVersion, update.currentChannel),
                formatBytes(update.installerSize || update.size || 0),
              )}
            </p>
          </div>
        </div>
      )}
      {!busy && !failed && (
        <p className={required ? "sheet-note up-note required" : "sheet-note up-note"} id="upNote">
          {t(required ? "update.required" : "update.optional")}
        </p>
      )}
      {failed && (
        <p className="sheet-note bad job-callout" id="upError">
          {run.message}
        </p>
      )}
      {busy && (
        <ProgressBlock
          id="upProg"
          icon="download"
          text={t(BUSY_TEXT[run.phase])}
          percent={percent}
          percentId="upPct"
          fill={percent}
          barId="upBar"
        />
      )}
      <div className="up-changes">
        <span className="sheet-label">{t("update.changes")}</span>
        <ul className="up-lines">
          {lines.length === 0 ? (
            <li className="up-line empty">{t("update.noChanges")}</li>
          ) : (
            lines.map((line, index) => (
              <li className="up-line" key={index}>
                <TypeBadge type={line.type} t={t} />
                <span>{line.text}</span>
              </li>
            ))
          )}
        </ul>
      </div>
      <div className="sheet-actions">
        {busy ? (
          <button
            type="button"
            className="sbtn"
            id="upCancel"
            disabled={run.phase !== "downloading"}
            onClick={() => service.cancelUpdate().catch(showError)}
          >
            {t("common.cancel")}
          </button>
        ) : (
          <>
            {!required && (
              <button type="button" className="sbtn" id="upLater" onClick={closeSheet}>
                {t("update.later")}
              </button>
            )}
            {failed && installerUrl && (
              <button type="button" className="sbtn" id="upInstaller" onClick={openInstaller}>
                <Icon name="external" />
                {t("update.installer")}
              </button>
            )}
          </>
        )}
        <button type="button" className="sbtn primary" id="upGo" disabled={busy} onClick={startUpdate}>
          <Icon name="download" />
          <span id="upGoT">{t(busy ? "update.busy" : failed ? "update.retry" : "update.now")}</span>
        </button>
      </div>
    </Sheet>
  );
}
