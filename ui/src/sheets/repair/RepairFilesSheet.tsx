// The problem files of the last check, each with its state.

import { useApp } from "../../state";
import { Sheet } from "../Sheet";
import { filesBackSheet, fileStateText } from "./repair-view";

export function RepairFilesSheet() {
  const { t, repair, openSheet } = useApp();
  const issues = repair.check?.issues ?? [];

  return (
    <Sheet name="repair-files" width={760} title="repair.filesTitle" closable={false}>
      <ul className="rep-files">
        {issues.length === 0 ? (
          <li className="rep-file empty">{t("repair.noFiles")}</li>
        ) : (
          issues.map((issue) => (
            <li className="rep-file" key={issue.path}>
              <span className="rep-file-path" title={issue.path}>
                {issue.path}
              </span>
              <span className={`rep-file-state ${issue.state}`}>{fileStateText(t, issue.state)}</span>
            </li>
          ))
        )}
      </ul>
      <div className="sheet-actions">
        <button type="button" className="sbtn" onClick={() => openSheet(filesBackSheet(repair))}>
          {t("common.back")}
        </button>
      </div>
    </Sheet>
  );
}
