// The packs page's live preview: made on the three canvases the first time the
// page is shown, running only while it is shown, following the player's skin
// and the scene's settings, and disposed with the page.

import { useCallback, useEffect, useRef, useState } from "react";
import { createPackPreview } from "../../scene/packs";
import type { PackLook, PackPreview, PreviewView, Tier } from "../../scene/packs";

export interface PreviewSettings {
  skin: string;
  view: PreviewView;
  tier: Tier;
  burning: boolean;
}

export interface PackPreviewHandle {
  canvas3d: React.RefObject<HTMLCanvasElement | null>;
  hud: React.RefObject<HTMLCanvasElement | null>;
  cross: React.RefObject<HTMLCanvasElement | null>;
  /** The box the canvases fill; the preview follows its size. */
  box: React.RefObject<HTMLDivElement | null>;
  /** The preview is made and takes looks. */
  ready: boolean;
  /** The preview could not be made (no WebGL). */
  noWebgl: boolean;
  show: (look: PackLook) => void;
}

export function usePackPreview(shown: boolean, { skin, view, tier, burning }: PreviewSettings): PackPreviewHandle {
  const [ready, setReady] = useState(false);
  const [noWebgl, setNoWebgl] = useState(false);
  const preview = useRef<PackPreview | null>(null);
  const creating = useRef(false);
  const canvas3d = useRef<HTMLCanvasElement>(null);
  const hud = useRef<HTMLCanvasElement>(null);
  const cross = useRef<HTMLCanvasElement>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!shown || creating.current || noWebgl || !canvas3d.current || !hud.current || !cross.current) return;
    creating.current = true;
    createPackPreview(canvas3d.current, hud.current, cross.current).then(
      (made) => {
        preview.current = made;
        setReady(true);
      },
      (error: unknown) => {
        console.error("pack preview", error);
        setNoWebgl(true);
      },
    );
  }, [shown, noWebgl]);
  useEffect(
    () => () => {
      preview.current?.dispose();
      preview.current = null;
    },
    [],
  );
  useEffect(() => {
    if (ready) preview.current?.setActive(shown);
  }, [ready, shown]);
  useEffect(() => {
    const element = box.current;
    if (!ready || !element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => preview.current?.resize());
    observer.observe(element);
    return () => observer.disconnect();
  }, [ready]);
  useEffect(() => {
    if (ready) preview.current?.setSkin(skin).catch(() => undefined);
  }, [ready, skin]);
  useEffect(() => {
    if (ready) preview.current?.setView(view);
  }, [ready, view]);
  useEffect(() => {
    if (ready) preview.current?.setTier(tier);
  }, [ready, tier]);
  useEffect(() => {
    if (ready) preview.current?.setBurning(burning);
  }, [ready, burning]);

  const show = useCallback((look: PackLook) => preview.current?.show(look), []);
  return { canvas3d, hud, cross, box, ready, noWebgl, show };
}
