// The back of the stage: the live photo, the top shade, the light rays, and
// the figure with its shadow and the invisible button that takes clicks on it.

import { useContext, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { LOGO_MARK } from "../service/page-assets";
import { previewFlags } from "../service/preview-flags";
import { CapeDropContext } from "../drop/wardrobe-target";
import { stageScale } from "../look/stage";
import { useApp, useExtras } from "../state";
import { SkinsContext } from "../state/skins";
import { LightRays } from "./backdrop";
import { BORED_AFTER_MS } from "./action-director";
import type { CapePicture } from "./avatar-types";
import { announceReady } from "./page-ready";
import { endScenePending, SCENE_DRAWN_WAIT_MS, SceneStartContext, useSceneStarted, whenSceneDrawn } from "./scene-start";
import { hitButtonShown, HitPress, photoChoice, requestedAction } from "./stage-feed";
import { stageOf, useBackdrop } from "./use-backdrop";
import { useAvatar } from "./use-avatar";
import "./stage-layer.css";

const BORED_PREVIEW_MS = 4000;

function systemReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** The worn (or, in the wardrobe, shown) cape's picture, asked of the back end once per item version. */
function useCapePicture(): { key: string; picture: CapePicture } | null {
  const { service } = useApp();
  const wardrobe = useContext(CapeDropContext);
  const capes = wardrobe?.capes ?? null;
  const worn = capes?.items.find((entry) => entry.key === capes.worn) ?? null;
  const item = wardrobe?.studio && wardrobe.capeShown !== undefined ? wardrobe.capeShown : worn;
  const wanted = item?.hasImage ? item : null;
  const pictureOf = wardrobe?.capeImage ?? ((entry: { key: string }) => service.capeImage(entry.key));
  const [picture, setPicture] = useState<{ key: string; version: string; picture: CapePicture } | null>(null);
  useEffect(() => {
    if (!wanted) {
      setPicture(null);
      return;
    }
    let current = true;
    pictureOf(wanted).then(
      (src) => {
        if (!current) return;
        setPicture(src ? { key: wanted.key, version: wanted.version, picture: { src, animation: wanted.animation } } : null);
      },
      (error: unknown) => console.error("avatar: the cape picture does not load", error),
    );
    return () => {
      current = false;
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a picture is fetched for a new cape or version, not for a new object of the same
  }, [service, wanted?.key, wanted?.version]);
  return picture && wanted && picture.key === wanted.key ? { key: picture.key, picture: picture.picture } : null;
}

export function StageLayer() {
  const app = useApp();
  const extras = useExtras();
  const skins = useContext(SkinsContext);
  const studio = useContext(CapeDropContext)?.studio ?? false;
  const { page, config, launch, still } = app;
  const dock = launch.state;
  const scene = useRef<HTMLCanvasElement>(null);
  const figure = useRef<HTMLCanvasElement>(null);
  const reduced = useMemo(systemReducedMotion, []);

  const photo = photoChoice(
    extras.backdrop,
    { x: config.backdropFootX, y: config.backdropFootY },
    extras.homeScene,
  );
  const sceneStart = useContext(SceneStartContext);
  const started = useSceneStarted();
  const renderer = useBackdrop(scene, {
    picture: started ? (app.assets.photo ?? null) : null,
    still: previewFlags.still,
    reduced,
    disabled: previewFlags.noScene,
    tint: app.tint,
    page,
    dock,
    studio,
    daylight: config.sceneDaylight,
    photo,
  });

  // The backdrop (or, without one, the stage's own photo) takes over from the dark ground.
  useEffect(() => {
    if (started) return whenSceneDrawn(scene.current, SCENE_DRAWN_WAIT_MS, () => endScenePending());
  }, [started]);

  const shownSkin = skins?.tab === "skin" ? skins.shown : null;
  const cape = useCapePicture();
  const view = useAvatar(
    figure,
    renderer,
    {
      skin: shownSkin?.src ?? app.skinOf(app.account),
      slim: shownSkin?.src ? shownSkin.slim : undefined,
      cape,
      page,
      dock,
      update: app.updateRun.phase,
      studio,
      front: studio && skins?.tab === "skin",
      action: requestedAction(config.avatarAction, extras.homeScene?.action ?? null, Boolean(extras.backdrop), studio),
    },
    {
      disabled: previewFlags.noAvatar,
      still: previewFlags.still,
      reduced,
      fidgets: previewFlags.fidgets,
      boredAfter: previewFlags.bored ? BORED_PREVIEW_MS : BORED_AFTER_MS,
      logo: LOGO_MARK,
      fit: () => {
        const stage = stageOf(figure.current);
        return stage ? stageScale(stage) : 1;
      },
      app: () => document.getElementById("app"),
    },
  );

  useEffect(() => {
    void announceReady(previewFlags.still, view.firstDone, sceneStart);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- announced once, after the first render
  }, []);

  // A press on a page's empty background or on the photo swings the arm; a right click ducks.
  const onHome = page === "home";
  useEffect(() => {
    const background = (target: EventTarget | null) =>
      target instanceof Element && (target.classList.contains("view") || target === scene.current);
    const onPress = (event: PointerEvent) => {
      if (event.button === 0 && event.isPrimary && background(event.target)) view.avatar.current?.swing();
    };
    const onMenu = (event: MouseEvent) => {
      if (!onHome) return;
      const target = event.target;
      if (!background(target) && !(target instanceof Element && target.id === "avatarHit")) return;
      event.preventDefault();
      view.avatar.current?.duck();
    };
    window.addEventListener("pointerdown", onPress);
    window.addEventListener("contextmenu", onMenu);
    return () => {
      window.removeEventListener("pointerdown", onPress);
      window.removeEventListener("contextmenu", onMenu);
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the figure is read through its ref when the pointer acts
  }, [onHome]);

  const press = useRef<HitPress | null>(null);
  const studioNow = useRef(studio);
  studioNow.current = studio;
  const hitDown = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    press.current = new HitPress(event.clientX);
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const hitMove = (event: ReactPointerEvent<HTMLButtonElement>) => {
    const spin = press.current?.move(event.clientX) ?? 0;
    if (studioNow.current && spin !== 0) view.avatar.current?.spin(spin);
  };
  const hitUp = (event: ReactPointerEvent<HTMLButtonElement>) => {
    const ended = press.current;
    press.current = null;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    if (ended && !ended.dragged) view.avatar.current?.greet();
  };

  const figureHidden = previewFlags.noAvatar || view.hidden;
  const showRays = !still && !config.lowSpec;
  return (
    <>
      <canvas id="scene" ref={scene} aria-hidden="true" />
      <div id="shade" aria-hidden="true" />
      {showRays && started && <LightRays on={onHome && dock !== "run"} />}
      <button
        id="avatarHit"
        type="button"
        tabIndex={-1}
        aria-hidden="true"
        hidden={figureHidden || !hitButtonShown(page, dock)}
        onPointerDown={hitDown}
        onPointerMove={hitMove}
        onPointerUp={hitUp}
        onPointerCancel={() => (press.current = null)}
      />
      <div id="ashadow" aria-hidden="true" hidden={figureHidden} />
      <canvas
        id="avatar"
        key={view.canvasKey}
        ref={figure}
        width={800}
        height={808}
        aria-hidden="true"
        hidden={figureHidden}
      />
    </>
  );
}
