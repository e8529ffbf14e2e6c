// "The game crashed": what went wrong with the last game, the way to its
// report, logs and diagnostics, and a fix when one is known. The session is
// dismissed when the sheet closes, so each crash is shown once.

import { useRef } from "react";
import { Chevron, Icon, Tile } from "../controls";
import { useDiagnosticsExport } from "../state/diagnostics-export";
import type { IconName } from "../look/icons";
import { useApp, useExtras } from "../state";
import { crashDetails, crashFix, crashLook, crashSeconds, type CrashFix } from "./rules";
import { Sheet } from "./Sheet";

const CRASH_TILE = "#c2473a";

interface RowProps {
  icon: IconName;
  label: string;
  disabled?: boolean;
  onClick: () => void;
}

function CrashRow({ icon, label, disabled, onClick }: RowProps) {
  return (
    <button type="button" className="sheet-row" disabled={disabled} onClick={onClick}>
      <Icon name={icon} />
      <span className="sheet-row-label">{label}</span>
      <Chevron />
    </button>
  );
}

function CrashContent() {
  const { t, service, config, closeSheet, go, toast, showError, patchConfig, startCheck } = useApp();
  const { session: current, machine } = useExtras();
  const diagnostics = useDiagnosticsExport();
  // The session is dismissed as the sheet starts to leave; the card keeps drawing it meanwhile.
  const kept = useRef(current);
  if (current?.crash) kept.current = current;
  const session = kept.current;
  const crash = session?.crash;
  if (!session || !crash) return null;

  const look = crashLook(crash);
  const fix = crashFix(look.cause, config.memoryGb, machine?.recommendedGb);

  const applyFix = (chosen: CrashFix) => {
    if (chosen.kind === "repair") {
      startCheck();
      return;
    }
    patchConfig({ memoryGb: chosen.gb });
    closeSheet();
    toast(t("crash.memorySet", chosen.gb));
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(crashDetails(t(look.title), crash));
      toast(t("common.copied"));
    } catch (failure) {
      showError(failure);
    }
  };

  return (
    <>
      <div className="crash-head">
        <Tile glyph={look.icon} background={CRASH_TILE} />
        <div>
          <h3>{t(look.title)}</h3>
          <p className="sheet-note">{t("crash.after", crashSeconds(session.seconds))}</p>
        </div>
      </div>
      <p className="sheet-text">{t(look.body)}</p>
      {crash.detail ? (
        <pre className="crash-detail" data-select="">
          {crash.detail}
        </pre>
      ) : null}
      <div className="sheet-rows">
        {crash.report ? (
          <CrashRow icon="document" label={t("crash.openReport")} onClick={() => service.openCrashReport().catch(showError)} />
        ) : null}
        <CrashRow
          icon="terminal"
          label={t("crash.openLogs")}
          onClick={() => {
            closeSheet();
            go("logs");
          }}
        />
        <CrashRow icon="copy" label={t("crash.copy")} onClick={() => void copy()} />
        <CrashRow
          icon="diagnostics"
          label={t(diagnostics.busy ? "diag.exporting" : "diag.export")}
          disabled={diagnostics.busy}
          onClick={() => void diagnostics.run()}
        />
      </div>
      <div className="sheet-actions">
        <button type="button" className="sbtn" onClick={closeSheet}>
          {t(fix ? "common.close" : "common.done")}
        </button>
        {fix ? (
          <button type="button" className="sbtn primary" onClick={() => applyFix(fix)}>
            <Icon name={fix.kind === "repair" ? "wrench" : "cpu"} />
            {fix.kind === "repair" ? t("crash.fixRepair") : t("crash.fixMemory", fix.gb)}
          </button>
        ) : null}
      </div>
    </>
  );
}

export function CrashSheet() {
  const { dismissSession } = useExtras();
  return (
    <Sheet name="crash" width={500} title="crash.title" onClose={dismissSession}>
      <CrashContent />
    </Sheet>
  );
}
