// The game-folder change: the current and the new folder, the three ways to
// change, and the progress of the change while it runs.

import { useEffect, useState } from "react";
import { Icon } from "../../controls";
import type { DirectoryMode } from "../../service/types";
import { useApp } from "../../state";
import { Sheet } from "../Sheet";
import { FactRows, ProgressBlock } from "../repair";
import { dirOptions, firstAllowed } from "./dir-options";
import "./folder.css";

export function DirectorySheet() {
  const { t, directoryPlan: plan, directory, service, showError, closeSheet, applyDirectory } = useApp();
  const [chosen, setChosen] = useState<DirectoryMode>("move");
  const target = plan?.target ?? null;

  // A plan with a new target starts at the first option it allows; the same
  // target planned again keeps the player's choice.
  useEffect(() => {
    setChosen(firstAllowed(plan));
  // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new target resets the choice
  }, [target]);

  const options = dirOptions(plan);
  const chosenAllowed = plan !== null && options.some((option) => option.mode === chosen && !option.disabled);
  const moving = directory.phase === "moving";

  return (
    <Sheet name="dir" width={640} title="dir.title" closable={!moving}>
      <FactRows
        facts={[
          { label: t("dir.current"), value: plan?.current ?? "", mono: true },
          { label: t("dir.new"), value: plan?.target ?? "", mono: true, id: "dirTarget" },
        ]}
      />
      {directory.phase === "moving" ? (
        <ProgressBlock
          id="dirProgress"
          icon="refresh"
          spin
          text={t(directory.label)}
          percent={directory.percent}
          fill={directory.percent ?? 100}
        />
      ) : (
        <div className="dir-opts" role="radiogroup" aria-label={t("dir.title")}>
          {options.map((option) => (
            <label
              key={option.mode}
              className={option.disabled ? "dir-opt disabled" : "dir-opt"}
              data-mode={option.mode}
              data-on={chosen === option.mode ? "" : undefined}
            >
              <input
                type="radio"
                name="dir-mode"
                value={option.mode}
                checked={chosen === option.mode}
                disabled={option.disabled}
                onChange={() => setChosen(option.mode)}
              />
              <span className="dir-opt-dot" aria-hidden="true" />
              <span className="dir-opt-text">
                <span className="dir-opt-title">{t(option.title)}</span>
                <span className="dir-opt-hint">{t(option.hint)}</span>
              </span>
            </label>
          ))}
        </div>
      )}
      {directory.phase === "failed" && (
        <p className="sheet-note bad job-callout" id="dirError">
          {directory.message}
        </p>
      )}
      <p className="sheet-note dir-note">
        <Icon name="shield" />
        <span>{t("dir.note")}</span>
      </p>
      <div className="sheet-actions">
        {moving ? (
          <button type="button" className="sbtn" id="dirCancel" onClick={() => service.cancelDirectory().catch(showError)}>
            {t("common.cancel")}
          </button>
        ) : (
          <>
            <button type="button" className="sbtn" onClick={closeSheet}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="sbtn primary"
              id="dirConfirm"
              disabled={!chosenAllowed}
              onClick={() => applyDirectory(chosen)}
            >
              <Icon name="folder" />
              {t("dir.confirm")}
            </button>
          </>
        )}
      </div>
    </Sheet>
  );
}
