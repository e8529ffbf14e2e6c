// The page "shots": the game's screenshots as a grid of thumbnails that load
// as they come into view, and a full-window viewer for one of them.

import { useCallback, useEffect, useState } from "react";
import { Icon, SurfaceRim } from "../../controls";
import { PageHead, PageView } from "../../page-parts";
import type { Shot } from "../../service/types";
import { useApp } from "../../state";
import { countText, formatCount, formatDate } from "../../texts";
import { indexAfterDelete } from "./shot-rules";
import { ShotTile } from "./ShotTile";
import { ShotViewer } from "./ShotViewer";
import "./shots.css";

const PAGE = "shots";

export function ScreenshotsPage() {
  return (
    <PageView name={PAGE}>
      <ShotsContent />
    </PageView>
  );
}

function ShotsContent() {
  const { t, service, shownPage, language, showError } = useApp();
  const shown = shownPage === PAGE;
  const [shots, setShots] = useState<Shot[] | null>(null);
  const [open, setOpen] = useState<number | null>(null);

  useEffect(() => {
    if (!shown) {
      setOpen(null);
      return;
    }
    let current = true;
    service.shotList().then(
      (list) => current && setShots(Array.isArray(list) ? list : []),
      (failure) => current && showError(failure),
    );
    return () => {
      current = false;
    };
  }, [shown, service, showError]);

  const close = useCallback(() => setOpen(null), []);

  const deleted = (shot: Shot) => {
    if (!shots) return;
    const at = shots.indexOf(shot);
    const rest = shots.filter((each) => each !== shot);
    setShots(rest);
    setOpen(indexAfterDelete(at, rest.length));
  };

  return (
    <div className="shots-page">
      <PageHead title={t("shots.title")} count={shots ? countText(t, "shots.count", shots.length, formatCount(shots.length)) : null}>
        <button
          type="button"
          className="doc-button glass"
          data-rim=""
          id="shotsFolder"
          onClick={() => service.shotFolder().catch(showError)}
        >
          <Icon name="folder" />
          <span className="doc-label">{t("shots.folder")}</span>
          <SurfaceRim />
        </button>
      </PageHead>
      {shots !== null && shots.length === 0 ? (
        <section className="block st glass shots-empty" data-rim="" id="shotsEmpty">
          <div className="shots-empty-tile">
            <Icon name="camera" />
          </div>
          <div className="shots-empty-title">{t("shots.empty")}</div>
          <div className="shots-empty-hint">{t("shots.emptyHint")}</div>
          <SurfaceRim />
        </section>
      ) : (
        <div className="shots-grid" id="shotsGrid">
          {(shots ?? []).map((shot, index) => (
            <ShotTile
              key={shot.path}
              shot={shot}
              service={service}
              date={formatDate(shot.takenAt, language)}
              onOpen={() => setOpen(index)}
            />
          ))}
        </div>
      )}
      {shots && open !== null && shots[open] && (
        <ShotViewer shots={shots} index={open} onIndex={setOpen} onClose={close} onDeleted={deleted} />
      )}
    </div>
  );
}
