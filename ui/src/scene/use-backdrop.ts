// The stage's side of the home backdrop: it creates the renderer on the
// photo canvas and keeps it fed with the pointer, the stage size, the theme,
// the camera mode, the daylight and the photo.

import { type RefObject, useEffect, useState } from "react";
import { trackPointer } from "../look/pointer";
import type { DockState } from "../state/launchView";
import { type BackdropRenderer, backdropRenderer, cropPhoto, daylightAt, neutralDaylight } from "./backdrop";
import { backdropMode, type PhotoChoice } from "./stage-feed";

const DAYLIGHT_EVERY_MS = 60_000;

export interface BackdropFeed {
  /** The default photo; none until the scene may start. */
  picture: CanvasImageSource | null;
  still: boolean;
  reduced: boolean;
  disabled: boolean;
  tint: string;
  page: string;
  dock: DockState;
  studio: boolean;
  daylight: boolean;
  photo: PhotoChoice | null;
}

export function stageOf(element: Element | null): HTMLElement | null {
  return (element?.closest("#stage") as HTMLElement | null) ?? document.getElementById("stage");
}

export function useBackdrop(canvas: RefObject<HTMLCanvasElement | null>, feed: BackdropFeed): BackdropRenderer | null {
  const [renderer, setRenderer] = useState<BackdropRenderer | null>(null);

  useEffect(() => {
    const element = canvas.current;
    if (!element || !feed.picture) return;
    const created = backdropRenderer(element, feed.picture, {
      still: feed.still,
      reduced: feed.reduced,
      disabled: feed.disabled,
    });
    created.start();
    const stage = stageOf(element);
    const untrack = stage ? trackPointer(stage, created) : () => {};
    let observer: ResizeObserver | null = null;
    if (stage) {
      created.resize(stage.offsetWidth, stage.offsetHeight);
      if (typeof ResizeObserver === "function") {
        observer = new ResizeObserver(() => created.resize(stage.offsetWidth, stage.offsetHeight));
        observer.observe(stage);
      }
    }
    setRenderer(created);
    return () => {
      observer?.disconnect();
      untrack();
      created.dispose();
      setRenderer(null);
    };
    // The renderer is made once the picture is given (the scene's start) and lives as long as
    // the page; its options are read then.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- made once the picture is given; its options are read then
  }, [feed.picture]);

  useEffect(() => {
    renderer?.tint(feed.tint);
  }, [renderer, feed.tint]);

  useEffect(() => {
    if (!renderer) return;
    const { name, pause } = backdropMode(feed.page, feed.dock, feed.studio);
    renderer.mode(name, { pause });
  }, [renderer, feed.page, feed.dock, feed.studio]);

  useEffect(() => {
    if (!renderer) return;
    if (!feed.daylight || feed.still) {
      const { colour, amount, night } = neutralDaylight;
      renderer.daylight(colour, amount, night);
      return;
    }
    const apply = () => {
      const { colour, amount, night } = daylightAt(new Date());
      renderer.daylight(colour, amount, night);
    };
    apply();
    const timer = setInterval(apply, DAYLIGHT_EVERY_MS);
    return () => clearInterval(timer);
  }, [renderer, feed.daylight, feed.still]);

  const photoSrc = feed.photo?.src ?? null;
  const footX = feed.photo?.foot.x ?? 0;
  const footY = feed.photo?.foot.y ?? 0;
  useEffect(() => {
    if (!renderer) return;
    if (!photoSrc) {
      renderer.photo(null);
      return;
    }
    let current = true;
    cropPhoto(photoSrc).then(
      (picture) => {
        if (current) renderer.photo(picture, { x: footX, y: footY });
      },
      (error: unknown) => console.error("backdrop: the photo does not decode", error),
    );
    return () => {
      current = false;
    };
  }, [renderer, photoSrc, footX, footY]);

  return renderer;
}
