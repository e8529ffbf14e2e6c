// The page "logs": the launch log the back end streams, following its end,
// with copying and the diagnostics export.

import { useRef } from "react";
import { Icon, SurfaceRim } from "../../controls";
import { PageHead, PageView } from "../../page-parts";
import { useApp } from "../../state";
import { countText, formatCount } from "../../texts";
import { useCopyLog } from "./copy-log";
import { useDiagnosticsExport } from "../../state/diagnostics-export";
import { useFollowTail } from "./follow-tail";
import { useFreshRows } from "./fresh-rows";
import { LogRows } from "./log-rows";
import "./logs.css";

const PAGE = "logs";

export function LogsPage() {
  return (
    <PageView name={PAGE}>
      <LogsContent />
    </PageView>
  );
}

function LogsContent() {
  const { t, logs, shownPage, still } = useApp();
  const shown = shownPage === PAGE;
  const box = useRef<HTMLDivElement>(null);
  const onScroll = useFollowTail(box, logs.length, shown);
  useFreshRows(box, logs, shown && !still);
  const diagnostics = useDiagnosticsExport();
  const copying = useCopyLog(logs);
  const copyState = copying.label === "logs.copied" ? " done" : copying.label === "logs.copyFailed" ? " failed" : "";

  return (
    <div className="logs-page">
      <PageHead title={t("logs.title")} count={countText(t, "logs.count", logs.length, formatCount(logs.length))}>
        <button
          type="button"
          className="doc-button glass"
          data-rim=""
          id="diagExport"
          disabled={diagnostics.busy}
          onClick={() => void diagnostics.run()}
        >
          <Icon name="archive" />
          <span className="doc-label">{t(diagnostics.busy ? "diag.exporting" : "diag.export")}</span>
          <SurfaceRim />
        </button>
        <button type="button" className={`doc-button glass${copyState}`} data-rim="" id="logCopy" onClick={() => void copying.copy()}>
          <Icon name="copy" />
          <span className="doc-label" aria-live="polite">
            {t(copying.label)}
          </span>
          <SurfaceRim />
        </button>
      </PageHead>
      <section className="block st glass" data-rim="">
        <div
          ref={box}
          id="log"
          className="log-box"
          role="log"
          aria-label={t("logs.title")}
          tabIndex={0}
          data-select=""
          onScroll={onScroll}
        >
          {logs.length === 0 ? (
            <div className="l-info">{t("logs.empty")}</div>
          ) : (
            <LogRows lines={logs} t={t} />
          )}
        </div>
        <SurfaceRim />
      </section>
    </div>
  );
}
