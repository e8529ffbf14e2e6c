// "Microsoft sign-in": shown while the sign-in window is open. It has no close
// button; cancelling goes through `closeSheet`, which also cancels the sign-in.

import { useApp } from "../state";
import { Sheet } from "./Sheet";

export function MsSheet() {
  const { t, loginTarget, closeSheet } = useApp();
  return (
    <Sheet name="ms" width={460} title="ms.title" closable={false}>
      <div className="sheet-state">
        <div className="sheet-spinner" role="progressbar" aria-label={t("ms.heading")} />
        <h3>{loginTarget !== null ? t("ms.relogin", loginTarget) : t("ms.heading")}</h3>
        <p>{t("ms.body")}</p>
        <p className="sheet-note">
          {t("ms.note1")}
          <br />
          {t("ms.note2")}
        </p>
      </div>
      <div className="sheet-actions wide">
        <button type="button" id="msCancel" className="sbtn" onClick={closeSheet}>
          {t("ms.cancel")}
        </button>
      </div>
    </Sheet>
  );
}
