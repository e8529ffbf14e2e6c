// The home backdrop renderer: the camera and its modes, the pointer, the
// clock, tint and daylight, and the frame loop that feeds them to the
// WebGL surface.

import { framePacer, type FramePacer } from "../../look/frame-pacer";
import { type FrameClock, pacedFrames, pageFrameClock } from "../../look/paced-frames";
import { themeLook } from "../../look/themes";
import { createGlSurface, type BackdropSurface, type FrameValues } from "./backdrop-gl";
import { approach, cameraFor, cameraMoving, easeShare } from "./camera";
import { aspectCorrection, footOffset, viewWindow } from "./crop";
import { neutralDaylight } from "./daylight";
import type { BackdropOptions, BackdropRenderer, Camera, CameraModeName, PicturePoint, Rgb } from "./types";
import "./backdrop.css";

/** What the loop needs from the page; tests pass their own. */
export interface BackdropEnv extends FrameClock {
  pacer: Pick<FramePacer, "gap" | "lowSpec" | "software" | "due" | "wait" | "onChange">;
  /** True while the document is hidden. */
  hidden(): boolean;
  /** Milliseconds on the animation-frame clock. */
  now(): number;
}

/** The least gap between two frames of a settled backdrop. */
const settledGapMs = 32;
const longestStepS = 0.1;
/** The pointer's smoothed position counts as arrived this close to its target. */
const pointerSettledWithin = 0.002;
/** A fixed moment of the clock for still frames. */
const stillClock = 14.6;

const noop = () => {};

function inertRenderer(): BackdropRenderer {
  return {
    start: noop,
    mode: noop,
    tint: noop,
    pointer: noop,
    ptr: { x: 0, y: 0 },
    resize: noop,
    draw: noop,
    photo: noop,
    daylight: noop,
    dispose: noop,
  };
}

/** The renderer's logic over any surface; `backdropRenderer` wires it to WebGL2 and the page. */
export function createBackdrop(
  surface: BackdropSurface,
  defaultPicture: CanvasImageSource,
  options: BackdropOptions,
  env: BackdropEnv,
  defaultReady = true,
): BackdropRenderer & {
  readonly camera: Readonly<Camera>;
  readonly clock: number;
  /** Uploads the default picture again (once it has decoded) unless another photo is shown. */
  refreshDefault(): void;
} {
  const { still, reduced } = options;
  let target = cameraFor("home", 1);
  let camera: Camera = still ? { ...target } : { ...target, focus: 1, dim: 0.3 };
  let modeName: CameraModeName = "home";
  let pageDim = themeLook("dark").pageDim;
  let tint: readonly [number, number, number, number] = [0, 0, 0, 0];
  let daylight: readonly [number, number, number, number] = [...neutralDaylight.colour, neutralDaylight.amount];
  let night = 0;
  let paused = false;
  let clock = still ? stillClock : 0;
  const ptr = { x: 0, y: 0 };
  const pointerTarget = { x: 0, y: 0 };
  let aspect = { mx: 1, my: 1 };
  let shift: PicturePoint | null = null;
  let lastDrawn: number | null = null;
  let running = false;
  let disposed = false;

  const render = () => {
    if (disposed) return;
    const frame: FrameValues = {
      window: viewWindow(camera, aspect.mx, aspect.my, shift),
      pointer: ptr,
      focus: camera.focus,
      dim: camera.dim,
      sat: camera.sat,
      time: clock,
      night,
      custom: shift !== null,
      tint,
      daylight,
    };
    surface.render(frame);
  };

  // In low-spec mode, and where the processor rasterises (each frame there
  // costs a good part of a core), the picture keeps one moment of its clock:
  // drawn once settled, it is drawn again only while something moves.
  const frozen = () => env.pacer.lowSpec || env.pacer.software;

  const redrawNowIfIdle = () => {
    if (still || frozen()) render();
  };

  const pointerMoving = () =>
    Math.abs(pointerTarget.x - ptr.x) >= pointerSettledWithin || Math.abs(pointerTarget.y - ptr.y) >= pointerSettledWithin;
  // Low-spec mode leaves the parallax be; software drawing follows the pointer.
  const followsPointer = () => env.pacer.software && !env.pacer.lowSpec;

  const frame = (now: number) => {
    if (still) return;
    if (env.hidden()) return frames.wake();
    const moving = cameraMoving(camera, target) || (followsPointer() && pointerMoving());
    // A settled picture that keeps its moment is drawn already: nothing to
    // ask for until the camera or the pointer has somewhere to go.
    if ((paused || frozen()) && !moving) return frames.idle();
    const own = moving ? 0 : settledGapMs;
    if (!env.pacer.due(own, now, lastDrawn)) return frames.next(own, now, lastDrawn);
    const since = lastDrawn === null ? Infinity : now - lastDrawn;
    const dt = lastDrawn === null ? 0 : Math.min(since / 1000, longestStepS);
    lastDrawn = now;
    if (!reduced && !paused && !frozen()) clock += dt;
    camera = approach(camera, target, dt);
    const follow = easeShare(3.6, dt);
    ptr.x += (pointerTarget.x - ptr.x) * follow;
    ptr.y += (pointerTarget.y - ptr.y) * follow;
    render();
    frames.next(own, now, lastDrawn);
  };
  const frames = pacedFrames(frame, env.pacer, env);

  if (defaultReady) surface.setPicture(defaultPicture);

  return {
    get camera() {
      return camera;
    },
    get clock() {
      return clock;
    },
    ptr,
    refreshDefault() {
      if (disposed || shift) return;
      surface.setPicture(defaultPicture);
      render();
    },
    start() {
      if (disposed) return;
      render();
      lastDrawn = env.now();
      if (running) return;
      running = true;
      frames.wake();
    },
    mode(name, modeOptions) {
      if (disposed) return;
      modeName = name;
      target = cameraFor(name, pageDim);
      paused = modeOptions?.pause ?? false;
      if (still) {
        camera = { ...target };
        render();
      } else if (running) frames.wake();
    },
    tint(theme) {
      if (disposed) return;
      const look = themeLook(theme);
      pageDim = look.pageDim;
      const { r, g, b, a } = look.backdropTint;
      tint = [r, g, b, a];
      // Behind a page the photo takes the new theme's page dim.
      if (modeName === "page") {
        target = { ...target, dim: pageDim };
        if (still) camera = { ...camera, dim: pageDim };
        else if (running) frames.wake();
      }
      redrawNowIfIdle();
    },
    pointer(x, y) {
      pointerTarget.x = x;
      pointerTarget.y = y;
      if (running && followsPointer()) frames.wake();
    },
    resize(width, height) {
      if (disposed) return;
      surface.resize(width, height);
      aspect = aspectCorrection(width, height);
      render();
    },
    draw: render,
    photo(picture, foot) {
      if (disposed) return;
      shift = picture ? footOffset(foot ?? { x: 0, y: 0 }) : null;
      surface.setPicture(picture ?? defaultPicture);
      render();
    },
    daylight(colour: Rgb, amount: number, nightWeight: number) {
      if (disposed) return;
      daylight = [colour[0], colour[1], colour[2], amount];
      night = nightWeight;
      redrawNowIfIdle();
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      frames.dispose();
      running = false;
      surface.dispose();
    },
  };
}

function pageEnv(): BackdropEnv {
  return {
    ...pageFrameClock(),
    pacer: framePacer,
    hidden: () => document.hidden || framePacer.resting,
    now: () => performance.now(),
  };
}

function stillDecoding(picture: CanvasImageSource): picture is HTMLImageElement {
  return typeof HTMLImageElement !== "undefined" && picture instanceof HTMLImageElement && !picture.complete;
}

/**
 * The backdrop on a canvas. Without WebGL2, or when disabled, the canvas is
 * hidden and every call does nothing (the page's CSS picture shows instead).
 */
export function backdropRenderer(
  canvas: HTMLCanvasElement,
  defaultPicture: CanvasImageSource,
  options: BackdropOptions,
): BackdropRenderer {
  let renderer: BackdropRenderer | null = null;
  const surface = options.disabled ? null : createGlSurface(canvas, () => renderer?.draw());
  if (!surface) {
    canvas.style.visibility = "hidden";
    return inertRenderer();
  }
  const decoding = stillDecoding(defaultPicture);
  const live = createBackdrop(surface, defaultPicture, options, pageEnv(), !decoding);
  renderer = live;
  if (decoding) {
    defaultPicture.decode().then(
      () => live.refreshDefault(),
      (error: unknown) => console.error("backdrop: the default picture does not decode", error),
    );
  }
  return live;
}
