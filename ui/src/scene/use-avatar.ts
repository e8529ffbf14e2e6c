// The stage's side of the figure: it creates the avatar once the backdrop
// exists, rebuilds it on a fresh canvas after a lost WebGL context, and hands
// it every change of skin, cape, page, dock, update, wardrobe and action.

import { type RefObject, useEffect, useRef, useState } from "react";
import type { DockState } from "../state/launchView";
import type { UpdateRun } from "../state/updateRun";
import { avatarTask, taskOutcome } from "./avatar-task";
import type { Avatar, AvatarOptions, CapePicture, PointerSource } from "./avatar-types";
import { createAvatar, currentAvatar } from "./create-avatar";
import { avatarActive } from "./stage-feed";

/** How long a figure whose context was lost stays away before it is rebuilt. */
export const REBUILD_AFTER_MS = 4000;

export interface AvatarFeed {
  skin: string;
  /** Undefined: the arm width is detected from the skin. */
  slim: boolean | undefined;
  cape: { key: string; picture: CapePicture } | null;
  page: string;
  dock: DockState;
  update: UpdateRun["phase"];
  studio: boolean;
  /** The wardrobe shows the skins: the figure faces the viewer. */
  front: boolean;
  action: string;
}

export interface AvatarSetup {
  disabled: boolean;
  still: boolean;
  reduced: boolean;
  fidgets: string | null;
  boredAfter: number;
  logo?: string;
  fit: () => number;
  app: () => HTMLElement | null;
}

export interface AvatarView {
  /** The key of the current canvas element; it changes for every rebuild. */
  canvasKey: number;
  /** The avatar elements are hidden (no figure, or its context is lost). */
  hidden: boolean;
  avatar: RefObject<Avatar | null>;
  /** Settles once the first creation has finished, well or not. */
  firstDone: Promise<void>;
}

/** A cape picture that does not load leaves the figure's cape as it was; the page only notes it. */
function wearCape(avatar: Avatar, picture: CapePicture | null): void {
  avatar.setCape(picture).catch((error: unknown) => console.error("avatar:", error));
}

function applyState(avatar: Avatar, feed: AvatarFeed): void {
  avatar.setActive(avatarActive(feed.page, feed.dock));
  avatar.setStudio(feed.studio, feed.front);
  avatar.setAction(feed.action);
  avatar.setTask(avatarTask(feed.dock, feed.update), taskOutcome(feed.dock));
}

export function useAvatar(
  canvas: RefObject<HTMLCanvasElement | null>,
  scene: PointerSource | null,
  feed: AvatarFeed,
  setup: AvatarSetup,
): AvatarView {
  const [canvasKey, setCanvasKey] = useState(0);
  const [hidden, setHidden] = useState(true);
  const avatar = useRef<Avatar | null>(null);
  const latest = useRef(feed);
  latest.current = feed;
  const appliedSkin = useRef<{ skin: string; slim: boolean | undefined } | null>(null);
  const appliedCape = useRef<{ key: string; src: string } | null>(null);
  const [first] = useState(() => {
    let done!: () => void;
    const promise = new Promise<void>((resolve) => (done = resolve));
    return { promise, done };
  });

  useEffect(() => {
    if (setup.disabled) {
      first.done();
      return;
    }
    const element = canvas.current;
    if (!scene || !element) return;
    let cancelled = false;
    let rebuildTimer: ReturnType<typeof setTimeout> | null = null;
    let rebuilt = false;
    const rebuild = () => {
      if (rebuilt || cancelled) return;
      rebuilt = true;
      if (rebuildTimer) clearTimeout(rebuildTimer);
      setCanvasKey((key) => key + 1);
    };
    const onLost = (event: Event) => {
      event.preventDefault();
      setHidden(true);
      if (!rebuildTimer) rebuildTimer = setTimeout(rebuild, REBUILD_AFTER_MS);
    };
    element.addEventListener("webglcontextlost", onLost);
    element.addEventListener("webglcontextrestored", rebuild);

    const start = latest.current;
    const options: AvatarOptions = {
      skin: start.skin,
      still: setup.still,
      reduced: setup.reduced,
      fit: setup.fit(),
      scene,
      app: setup.app(),
      action: start.action,
      studio: start.studio,
      fidgets: setup.fidgets,
      boredAfter: setup.boredAfter,
      ...(setup.logo ? { logo: setup.logo } : {}),
    };
    createAvatar(element, options).then(
      (made) => {
        if (cancelled) {
          made.dispose();
          return;
        }
        avatar.current = made;
        currentAvatar.current = made;
        const now = latest.current;
        appliedSkin.current = { skin: start.skin, slim: undefined };
        if (now.skin !== start.skin || now.slim !== undefined) {
          appliedSkin.current = { skin: now.skin, slim: now.slim };
          void made.setSkin(now.skin, now.slim);
        }
        appliedCape.current = null;
        if (now.cape) {
          appliedCape.current = { key: now.cape.key, src: now.cape.picture.src };
          wearCape(made, now.cape.picture);
        }
        applyState(made, now);
        setHidden(false);
        first.done();
      },
      (error: unknown) => {
        console.error("avatar: the figure cannot be created", error);
        first.done();
      },
    );

    return () => {
      cancelled = true;
      if (rebuildTimer) clearTimeout(rebuildTimer);
      element.removeEventListener("webglcontextlost", onLost);
      element.removeEventListener("webglcontextrestored", rebuild);
      const made = avatar.current;
      avatar.current = null;
      if (made && currentAvatar.current === made) currentAvatar.current = null;
      made?.dispose();
    };
    // A new canvas (rebuild) or the backdrop's arrival makes a new figure; the rest is fed below.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a new canvas or scene makes a new figure; the rest is fed below
  }, [scene, canvasKey, setup.disabled]);

  useEffect(() => {
    const made = avatar.current;
    const applied = appliedSkin.current;
    if (!made || (applied && applied.skin === feed.skin && applied.slim === feed.slim)) return;
    appliedSkin.current = { skin: feed.skin, slim: feed.slim };
    void made.setSkin(feed.skin, feed.slim);
  }, [feed.skin, feed.slim]);

  const capeKey = feed.cape?.key ?? null;
  const capeSrc = feed.cape?.picture.src ?? null;
  useEffect(() => {
    const made = avatar.current;
    if (!made) return;
    const applied = appliedCape.current;
    if (applied && capeSrc === applied.src) {
      // The same picture under another item: only a half-done erosion starts over.
      if (capeKey !== applied.key) made.erodeCape(0);
      appliedCape.current = { key: capeKey ?? "", src: capeSrc };
      return;
    }
    if (!applied && capeSrc === null) return;
    appliedCape.current = capeSrc === null ? null : { key: capeKey ?? "", src: capeSrc };
    wearCape(made, latest.current.cape?.picture ?? null);
  }, [capeKey, capeSrc]);

  const previousDock = useRef(feed.dock);
  useEffect(() => {
    const made = avatar.current;
    if (made) {
      applyState(made, feed);
      if (feed.dock === "launch" && previousDock.current !== "launch") made.greet();
    }
    previousDock.current = feed.dock;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the figure follows these fields; the skin and cape have their own effects
  }, [feed.page, feed.dock, feed.update, feed.studio, feed.front, feed.action]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onResize = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => avatar.current?.setFit(setup.fit()), 200);
    };
    window.addEventListener("resize", onResize);
    return () => {
      if (timer) clearTimeout(timer);
      window.removeEventListener("resize", onResize);
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the fit is read when the window is resized
  }, []);

  return { canvasKey, hidden, avatar, firstDone: first.promise };
}
