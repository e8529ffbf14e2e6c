// One tile of the grid: it asks for its thumbnail once it comes near the
// visible area, shimmers until the picture arrives and fades it in.

import { useEffect, useRef, useState } from "react";
import type { Service, Shot } from "../../service/types";
import { THUMBNAIL_MARGIN_PX } from "./shot-rules";

interface ShotTileProps {
  shot: Shot;
  service: Service;
  date: string;
  onOpen: () => void;
}

export function ShotTile({ shot, service, date, onOpen }: ShotTileProps) {
  const tile = useRef<HTMLButtonElement>(null);
  const [picture, setPicture] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    const element = tile.current;
    if (!element) return;
    let current = true;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        observer.disconnect();
        // A failed thumbnail leaves the tile empty; nothing is reported.
        service.shotThumbnail(shot.path).then(
          (url) => current && setPicture(url),
          () => undefined,
        );
      },
      { rootMargin: `${THUMBNAIL_MARGIN_PX}px` },
    );
    observer.observe(element);
    return () => {
      current = false;
      observer.disconnect();
    };
  }, [shot.path, service]);

  return (
    <button
      ref={tile}
      type="button"
      className={`shot-tile${loaded ? " loaded" : ""}`}
      title={shot.name}
      data-path={shot.path}
      data-thumb={picture ? "" : undefined}
      onClick={onOpen}
    >
      {picture && <img src={picture} alt="" draggable={false} onLoad={() => setLoaded(true)} />}
      <span className="shot-date">{date}</span>
    </button>
  );
}
