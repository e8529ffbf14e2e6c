// "Where to stand": the player's own home picture with a figure mark that the
// pointer drags to the spot where the avatar's feet go.

import { useEffect, useRef, useState, type PointerEvent } from "react";
import { Icon } from "../controls";
import { useApp, useExtras } from "../state";
import { footFraction } from "./rules";
import { Sheet } from "./Sheet";

interface Point {
  x: number;
  y: number;
}

function BackdropPlacer({ point, onPlace }: { point: Point; onPlace: (point: Point) => void }) {
  const { assets } = useApp();
  const { backdrop, backdropCandidate } = useExtras();
  const placer = useRef<HTMLDivElement>(null);
  const dragging = useRef<number | null>(null);
  const picture = backdropCandidate?.picture ?? backdrop ?? assets.photo?.src ?? null;

  const place = (event: PointerEvent<HTMLDivElement>) => {
    const box = placer.current?.getBoundingClientRect();
    if (!box) return;
    onPlace({ x: footFraction(event.clientX - box.left, box.width), y: footFraction(event.clientY - box.top, box.height) });
  };

  const down = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !event.isPrimary) return;
    dragging.current = event.pointerId;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    place(event);
  };
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging.current === event.pointerId) place(event);
  };
  const up = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging.current === event.pointerId) dragging.current = null;
  };

  return (
    <div
      ref={placer}
      className="placer"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onLostPointerCapture={up}
    >
      {picture ? <img src={picture} alt="" draggable={false} /> : <div className="placer-empty" />}
      <span className="placer-mark" style={{ left: `${point.x * 100}%`, top: `${point.y * 100}%` }}>
        <Icon name="user" />
      </span>
    </div>
  );
}

export function BackdropSheet() {
  const { t, sheet, config, patchConfig, closeSheet } = useApp();
  const { backdropCandidate, setBackdrop, proposeBackdrop } = useExtras();
  const open = sheet === "backdrop";
  const [point, setPoint] = useState<Point>({ x: config.backdropFootX, y: config.backdropFootY });

  // Each opening starts from the saved point.
  useEffect(() => {
    if (open) setPoint({ x: config.backdropFootX, y: config.backdropFootY });
    // Only an opening reloads it; later saves do not move the mark under the pointer.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- only an opening reloads the saved point
  }, [open]);

  // An offered screenshot becomes the photo here; closing the sheet any other way drops the offer.
  const use = async () => {
    if (backdropCandidate && !(await setBackdrop(backdropCandidate.path))) return;
    patchConfig({ backdropFootX: point.x, backdropFootY: point.y });
    closeSheet();
  };

  return (
    <Sheet name="backdrop" width={640} title="backdrop.title" onClose={() => proposeBackdrop(null)}>
      <p className="sheet-text">{t("backdrop.hint")}</p>
      <BackdropPlacer point={point} onPlace={setPoint} />
      <div className="sheet-actions">
        <button type="button" className="sbtn" onClick={closeSheet}>
          {t("common.cancel")}
        </button>
        <button type="button" className="sbtn primary" onClick={() => void use()}>
          {t("backdrop.use")}
        </button>
      </div>
    </Sheet>
  );
}
