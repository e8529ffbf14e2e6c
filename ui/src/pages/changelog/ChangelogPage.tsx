// The page "changelog": the launcher's change list with a badge per entry,
// or its loading, empty and failed states.

import { SurfaceRim, TypeBadge } from "../../controls";
import { PageHead, PageView } from "../../page-parts";
import { useApp, type ChangelogState } from "../../state";
import { countText, formatCount, type TextFunction } from "../../texts";
import "./changelog.css";

const PAGE = "changelog";

export function ChangelogPage() {
  return (
    <PageView name={PAGE}>
      <ChangelogContent />
    </PageView>
  );
}

function ChangelogContent() {
  const { t, changelog, reloadChangelog } = useApp();
  const entries = changelog.status === "ready" ? changelog.entries : [];
  return (
    <div className="changelog-page">
      <PageHead title={t("changelog.title")} count={entries.length > 0 ? countText(t, "changelog.count", entries.length, formatCount(entries.length)) : null} />
      <section className="block st glass change-list" data-rim="" aria-busy={changelog.status === "loading"}>
        {/* the rows scroll inside the block; its rim stays on the block's edge */}
        <div className="change-scroll">
          <ChangeRows state={changelog} t={t} onRetry={() => void reloadChangelog()} />
        </div>
        <SurfaceRim />
      </section>
    </div>
  );
}

function ChangeRows({ state, t, onRetry }: { state: ChangelogState; t: TextFunction; onRetry: () => void }) {
  if (state.status === "loading") return <div className="row note">{t("changelog.loading")}</div>;
  if (state.status === "failed")
    return (
      <button type="button" className="row note failed" onClick={onRetry}>
        <span>{t("error.changelog.failed")}</span>
        <span className="retry">{t("changelog.retry")}</span>
      </button>
    );
  if (state.entries.length === 0) return <div className="row note">{t("changelog.empty")}</div>;
  return (
    <>
      {state.entries.map((entry, index) => (
        <div key={index} className="row entry">
          <TypeBadge type={entry.type} t={t} />
          <span className="entry-text">{entry.text}</span>
        </div>
      ))}
    </>
  );
}
