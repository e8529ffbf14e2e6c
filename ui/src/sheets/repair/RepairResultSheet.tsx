// The result of a files check: four counters, the notes that follow from
// them, where the check came from, and the ways on.

import { Icon } from "../../controls";
import { useApp } from "../../state";
import { Sheet } from "../Sheet";
import { CountTile } from "./CountTile";
import { metaLines, resultNotes, troubleCount } from "./repair-view";

export function RepairResultSheet() {
  const { t, language, still, sheet, repair, openSheet, startCheck } = useApp();
  const open = sheet === "repair-result";
  const report = repair.check;
  const counts = [
    { value: report?.ok ?? 0, label: "repair.intact", calm: true },
    { value: report?.missing ?? 0, label: "repair.missing", calm: false },
    { value: report?.mismatched ?? 0, label: "repair.mismatched", calm: false },
    { value: report?.uncheckable ?? 0, label: "repair.uncheckable", calm: false },
  ];
  const notes = report ? resultNotes(t, repair, report) : [];

  return (
    <Sheet name="repair-result" width={680} title="repair.title">
      <div className="rep-counts">
        {counts.map((count) => (
          <CountTile
            key={count.label}
            value={count.value}
            label={t(count.label)}
            warn={!count.calm && count.value > 0}
            running={open}
            still={still}
          />
        ))}
      </div>
      {notes.length > 0 && (
        <div className="rep-notes">
          {notes.map((note) => (
            <p key={note.text} id={note.id} className={note.tone ? `rep-note ${note.tone}` : "rep-note"}>
              <Icon name={note.tone === "good" ? "check" : note.tone === "warn" ? "warning" : "download"} />
              <span>{note.text}</span>
            </p>
          ))}
        </div>
      )}
      {report && (
        <div className="rep-meta">
          {metaLines(t, report, language).map((line) => (
            <span key={line} title={line}>
              {line}
            </span>
          ))}
        </div>
      )}
      <div className="sheet-actions rep-actions">
        <button type="button" className="sbtn ghost" id="repFiles" onClick={() => openSheet("repair-files")}>
          <Icon name="list" />
          {t("repair.files")}
        </button>
        <button type="button" className="sbtn ghost" id="repDiag" onClick={() => openSheet("repair-diag")}>
          <Icon name="diagnostics" />
          {t("repair.diagnostics")}
        </button>
        <span className="rep-gap" />
        <button type="button" className="sbtn" id="repRecheck" onClick={startCheck}>
          <Icon name="refresh" />
          {t("repair.recheck")}
        </button>
        {troubleCount(report) > 0 && (
          <button type="button" className="sbtn primary" id="repFix" onClick={() => openSheet("repair-confirm")}>
            <Icon name="wrench" />
            {t("repair.fix")}
          </button>
        )}
      </div>
    </Sheet>
  );
}
