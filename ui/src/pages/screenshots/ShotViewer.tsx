// The full-window viewer of one screenshot: the picture, paging, and the
// actions copy, show in folder, use as background and delete (second click).

import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../controls";
import type { Shot } from "../../service/types";
import { useApp, useExtras } from "../../state";
import { formatBytes, formatDate } from "../../texts";
import { copyPicture } from "./copy-picture";
import { stepIndex } from "./shot-rules";

interface ShotViewerProps {
  shots: Shot[];
  index: number;
  onIndex: (index: number) => void;
  onClose: () => void;
  onDeleted: (shot: Shot) => void;
}

export function ShotViewer({ shots, index, onIndex, onClose, onDeleted }: ShotViewerProps) {
  const { t, service, language, showError, toast, openSheet } = useApp();
  const { proposeBackdrop } = useExtras();
  const shot = shots[index];
  const [full, setFull] = useState<{ path: string; url: string } | null>(null);
  const [armed, setArmed] = useState(false);

  useEffect(() => {
    setArmed(false);
    let current = true;
    service.shotFull(shot.path).then(
      (url) => current && setFull({ path: shot.path, url }),
      (failure) => current && showError(failure),
    );
    return () => {
      current = false;
    };
  }, [shot.path, service, showError]);

  // Before every other handler of the page: the viewer's keys are its own.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
        event.preventDefault();
        onIndex(stepIndex(index, event.key === "ArrowRight" ? 1 : -1, shots.length));
      } else if (event.key === "Escape") {
        event.preventDefault();
        event.stopImmediatePropagation();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [index, shots.length, onIndex, onClose]);

  const picture = full?.path === shot.path ? full.url : null;

  const remove = () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    service.shotDelete(shot.path).then(() => {
      toast(t("shots.deleted"));
      onDeleted(shot);
    }, showError);
  };

  // The photo changes only when its placing is confirmed; a cancelled placing keeps the old one.
  const placeAsBackdrop = () => {
    if (!picture) return;
    proposeBackdrop({ path: shot.path, picture });
    onClose();
    openSheet("backdrop");
  };

  const copy = () => {
    if (!picture) return;
    copyPicture(picture).then(() => toast(t("shots.copied")), showError);
  };

  // Over the whole window, above the frame and the pages.
  return createPortal(
    <div className="shot-viewer" role="dialog" aria-label={shot.name} id="shotViewer" onClick={onClose}>
      <div className="shot-stage" onClick={(event) => event.stopPropagation()}>
        <button
          type="button"
          className="shot-page prev"
          aria-label={t("shots.prev")}
          title={t("shots.prev")}
          disabled={index === 0}
          onClick={() => onIndex(stepIndex(index, -1, shots.length))}
        >
          <Icon name="caret" />
        </button>
        <div className="shot-picture">
          {picture ? <img src={picture} alt={shot.name} id="shotFull" /> : <span className="shot-spinner" />}
        </div>
        <button
          type="button"
          className="shot-page next"
          aria-label={t("shots.next")}
          title={t("shots.next")}
          disabled={index === shots.length - 1}
          onClick={() => onIndex(stepIndex(index, 1, shots.length))}
        >
          <Icon name="caret" />
        </button>
      </div>
      <div className="shot-bar" onClick={(event) => event.stopPropagation()}>
        <span className="shot-info">
          {[shot.name, formatDate(shot.takenAt, language), formatBytes(shot.bytes)].join(" · ")}
        </span>
        <div className="shot-actions">
          {picture && (
            <button type="button" onClick={copy}>
              <Icon name="copy" />
              <span>{t("common.copy")}</span>
            </button>
          )}
          <button type="button" onClick={() => service.shotReveal(shot.path).catch(showError)}>
            <Icon name="folder" />
            <span>{t("shots.reveal")}</span>
          </button>
          <button type="button" id="shotBackdrop" disabled={!picture} onClick={placeAsBackdrop}>
            <Icon name="image" />
            <span>{t("shots.backdrop")}</span>
          </button>
          <button type="button" id="shotDelete" className={armed ? "danger" : undefined} onClick={remove}>
            <Icon name="trash" />
            <span>{t(armed ? "shots.deleteAgain" : "shots.delete")}</span>
          </button>
          <button type="button" id="shotClose" onClick={onClose}>
            <Icon name="close" />
            <span>{t("common.close")}</span>
          </button>
        </div>
      </div>
    </div>,
    document.getElementById("stage") ?? document.body,
  );
}
