// The page "logs": the launch log the back end streams, following its end,
// with copying and the diagnostics export.

import { useRef } from "react";
import { Icon, SurfaceRim } from "../../controls";
import { PageHead, PageView } from "../../page-parts";
import { useApp, useLogs } from "../../state";
import { countText, formatCount } from "../../texts";
import { useCopyLog } from "./copy-log";
import { useDiagnosticsExport } from "../../state/diagnostics-export";
import { useFollowFlag, useFollowTail } from "./follow-tail";
import { useFreshRows } from "./fresh-rows";
import { LogRows } from "./log-rows";
import { useLogWindow } from "./log-window";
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
  const { t, shownPage, still } = useApp();
  const logs = useLogs();
  const shown = shownPage === PAGE;
  const box = useRef<HTMLDivElement>(null);
  const follow = useFollowFlag(box);
  const drawn = useLogWindow(box, logs, follow.following);
  // After the window's own measuring, which can change the content's height.
  useFollowTail(box, follow, logs, drawn.extent, shown);
  useFreshRows(box, logs, drawn.span.from, shown && !still);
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
          style={drawn.style}
          onScroll={() => {
            follow.onScroll();
            drawn.onScroll();
          }}
        >
          {logs.length === 0 ? (
            <div className="l-info">{t("logs.empty")}</div>
          ) : (
            <LogRows lines={logs} span={drawn.span} t={t} />
          )}
        </div>
        <SurfaceRim />
      </section>
    </div>
  );
}
