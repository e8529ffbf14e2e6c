// The note pills at the top right of the home page: a pending launcher update
// (strong, it cannot be closed) and the website link (closable per account).

import { Icon } from "../../controls";
import { useApp, useExtras } from "../../state";
import { notePills } from "./home-models";

export function NotePills() {
  const { t, update, openSheet } = useApp();
  const { community, hidden, hide } = useExtras();
  const pills = notePills({ update, communityMode: community?.mode ?? null, hidden }, t);
  if (pills.length === 0) return null;
  return (
    <div className="home-notes">
      {pills.map((pill) => (
        <div key={pill.key} className={`note-pill ${pill.strong ? "strong" : "soft"}`} data-note={pill.key}>
          <button type="button" className="note-main" onClick={() => openSheet(pill.action.sheet)}>
            <Icon name={pill.glyph} />
            <span className="note-text">{pill.text}</span>
          </button>
          {pill.dismissal !== undefined && (
            <button
              type="button"
              className="note-close"
              aria-label={t("common.close")}
              title={t("common.close")}
              onClick={() => hide(pill.dismissal!)}
            >
              <Icon name="close" />
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
