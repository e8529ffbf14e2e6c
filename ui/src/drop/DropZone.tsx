// The window-wide file drop: skins and capes go to the wardrobe, resource and
// shader packs are installed, anything else is refused with a toast. While
// files are dragged over the window (and while a pack installs) a large glass
// overlay says what a drop will do.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Icon, SurfaceRim } from "../controls";
import { useApp } from "../state/AppProvider";
import { dropOutcome, needsPictureSize, packLabel, type DroppedFile, type WardrobeView } from "./drop-rules";
import { useDropTarget } from "./drop-target";
import { readPictureSize, type PictureSize } from "./picture-size";
import { useWardrobeDropTarget, type WardrobeDropTarget } from "./wardrobe-target";
import { watchWindowDrags } from "./window-drags";
import "./drop.css";

/** Raised on the window after a resource pack was installed, with the pack's file name as its detail. */
export const PACK_INSTALLED_EVENT = "tesk:pack-installed";

export interface DropZoneProps {
  /** Reads a picture's size; the browser's decoder unless a test gives its own. */
  readSize?: (file: File) => Promise<PictureSize | null>;
}

type AppValue = ReturnType<typeof useApp>;

function wardrobeView(wardrobe: WardrobeDropTarget): WardrobeView {
  return wardrobe.open ? wardrobe.tab : "closed";
}

export function DropZone({ readSize = readPictureSize }: DropZoneProps) {
  const app = useApp();
  const wardrobe = useWardrobeDropTarget();
  const target = useDropTarget();
  const [installing, setInstalling] = useState<string | null>(null);
  const installs = useRef(0);
  const latest = useRef({ app, wardrobe, readSize });
  useLayoutEffect(() => {
    latest.current = { app, wardrobe, readSize };
  });

  useEffect(() => {
    async function installPack(app: AppValue, file: File): Promise<void> {
      const mine = ++installs.current;
      setInstalling(packLabel(file.name));
      try {
        const pack = await app.service.installPack(file);
        const key = pack.kind === "shaderPack" ? "drop.shaderInstalled" : "drop.packInstalled";
        app.toast(app.t(key, packLabel(pack.name)));
        if (pack.kind === "resourcePack") window.dispatchEvent(new CustomEvent(PACK_INSTALLED_EVENT, { detail: pack.name }));
      } catch (failure) {
        app.showError(failure);
      } finally {
        // A later install keeps the overlay busy until it ends too.
        if (installs.current === mine) setInstalling(null);
      }
    }

    async function take(file: File): Promise<void> {
      const { app, wardrobe, readSize } = latest.current;
      const view = wardrobeView(wardrobe);
      let dropped: DroppedFile = { name: file.name, type: file.type };
      if (needsPictureSize(dropped, view)) dropped = { ...dropped, ...(await readSize(file)) };
      switch (dropOutcome(dropped, view)) {
        case "skin":
          return wardrobe.openWardrobe(file);
        case "skinAdd":
          return wardrobe.addSkin(file);
        case "capeDraft":
          return wardrobe.draftCape(file);
        case "capeStudio":
          wardrobe.openStudio();
          return wardrobe.draftCape(file);
        case "pack":
          return installPack(app, file);
        case "unknown":
          return app.toast(app.t("drop.unknown"), "error");
      }
    }

    return watchWindowDrags(window, {
      targetFor: (holdsImage) => (latest.current.wardrobe.open && holdsImage ? "studio" : "window"),
      drop(files) {
        const { app } = latest.current;
        if (files.length > 1) app.toast(app.t("drop.oneAtATime"));
        void take(files[0]);
      },
    });
  }, []);

  const busy = installing !== null;
  const shown = busy || target === "window";
  const className = ["drop-zone", target === "window" && "on", busy && "busy"].filter(Boolean).join(" ");
  return (
    <div className={className} aria-hidden={!shown} role="status">
      <div className="drop-card" data-rim="">
        <span className="drop-badge">
          <Icon name={busy ? "refresh" : "download"} />
        </span>
        <div className="drop-title">{busy ? app.t("drop.installing") : app.t("drop.title")}</div>
        <div className="drop-hint">{busy ? installing : app.t("drop.hint")}</div>
        <SurfaceRim />
      </div>
    </div>
  );
}
