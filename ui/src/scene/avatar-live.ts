// The live figure: a skinview3d viewer over three.js that this module drives
// frame by frame. The figure's motion rules live in figure-state.ts; here they
// meet the 3D objects. This file is loaded on demand, so the two libraries
// never hold up the first paint.

import * as THREE from "three";
import { framePacer } from "../look/frame-pacer";
import { pacedFrames } from "../look/paced-frames";
import {
  type ActionName,
  CAPE_REST,
  isActionName,
  isLibraryAction,
  poseActions,
  rummagePose,
  RummageRun,
  rummageYard,
  WING_REST,
  yardNeedsPlacing,
} from "./actions";
import { ActionDirector, type ActionSwitch } from "./action-director";
import { CapeEffects } from "./capes/cape-effects";
import type { TaskAction, TaskOutcome } from "./avatar-task";
import type { Avatar, AvatarOptions, CapePicture } from "./avatar-types";
import { poseFidget } from "./fidgets";
import {
  figureAtRest,
  figureInput,
  figureStudio,
  kickCape,
  RESTING_POINTER,
  startingFigure,
  stepFigure,
  stillFigure,
} from "./figure-state";
import { blendJoints, createFigureViewer, libraryAnimation, pixelRatioFor, rigOf } from "./figure-viewer";
import { InertialBlend, PoseHistory, readPose } from "./inertial-blend";
import { frameTime, headLook, ownFrameGap, parallax, rightArmActions, timelineStep, yawTarget } from "./motion";
import {
  poseReactions,
  reactionsSettled,
  restingReactions,
  startDuck,
  startGreet,
  startSwing,
  stepReactions,
} from "./reactions";

/** How far a fixed frame moves the action's clock on, so a later one shows a later moment. */
const STILL_STEP = 1.4;

/** One shown action: a clock and how to pose the figure at a moment of it. */
interface ShownAnimation {
  clock: number;
  pose(time: number): void;
}

function currentAccent(): string | null {
  if (typeof document === "undefined") return null;
  const value = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim();
  return value || null;
}

export async function buildAvatar(canvas: HTMLCanvasElement, options: AvatarOptions): Promise<Avatar> {
  const { still, reduced } = options;
  const viewer = await createFigureViewer(canvas, options);
  const player = viewer.playerObject;
  const { skin } = player;
  const yard = rummageYard(THREE, options.logo ? { logo: options.logo } : {});
  viewer.playerWrapper.add(yard.group);
  skin.rightArm.add(yard.icon);

  const rig = rigOf(player);
  const joints = blendJoints(player);
  const root = typeof document === "undefined" ? null : document.documentElement;
  const clock = () => performance.now();
  const createdAt = clock();

  const initial: ActionName = isActionName(options.action) ? options.action : "idle";
  const director = new ActionDirector(initial, createdAt, { boredAfter: options.boredAfter, still });
  const rummage = new RummageRun(still || reduced);
  const blend = new InertialBlend();
  const history = new PoseHistory();
  const reactions = restingReactions();
  const fidgetFlag = options.fidgets;

  let figure = startingFigure(createdAt, options.studio, fidgetFlag);
  let disposed = false;
  let active = false;
  let pendingStop = false;
  let lastDrawn = createdAt;
  let shownShift = { ax: "", ay: "" };
  let pendingBlend: ActionSwitch | null = null;
  let shown: ShownAnimation = animationFor(initial);
  let skinGeneration = 0;
  let fitRatio = pixelRatioFor(options.fit);
  const capes = new CapeEffects({
    three: THREE,
    viewer,
    player,
    stillMode: still || reduced,
    reduced,
    accent: currentAccent,
    kick: (strength) => (figure = kickCape(figure, strength)),
  });
  let capeMark = "";
  /** The cape's state on the canvas, for tools that watch the page. */
  function markCape(): void {
    const state = capes.state();
    const phase = !state.picture ? "none" : state.removing ? "removing" : state.arrived < 1 ? "arriving" : state.worn >= 1 ? "broken" : state.worn > 0 ? "eroding" : "worn";
    const mark = `${phase} ${state.frame ?? ""} ${state.elytra ? "elytra" : ""}`;
    if (mark === capeMark) return;
    capeMark = mark;
    canvas.dataset.cape = phase;
    if (state.frame === null) delete canvas.dataset.capeFrame;
    else canvas.dataset.capeFrame = String(state.frame);
    if (state.elytra) canvas.dataset.capeElytra = "";
    else delete canvas.dataset.capeElytra;
  }

  function animationFor(name: ActionName): ShownAnimation {
    if (name === "rummage") {
      return { clock: 0, pose: (time) => rummagePose(rig, time, rummage.searchEnd, rummage.found) };
    }
    if (isLibraryAction(name)) return { clock: 0, pose: libraryAnimation(player, name) };
    const pose = poseActions[name];
    return { clock: 0, pose: (time) => pose(rig, time, { still }) };
  }

  /** The pose every frame starts from. */
  function restPose(): void {
    player.resetJoints();
    player.position.set(0, 0, 0);
    player.rotation.set(0, 0, 0);
    player.cape.rotation.set(CAPE_REST, Math.PI, 0);
    player.elytra.leftWing.rotation.x = WING_REST;
    player.elytra.updateRightWing();
    rig.look.yaw = 0;
    rig.look.weight = 0;
  }

  /** Poses the shown action at its current moment (the rummage at its sequence time). */
  function poseShown(ahead = 0): void {
    if (director.shown === "rummage") rummagePose(rig, rummage.time + ahead, rummage.searchEnd, rummage.found);
    else shown.pose(shown.clock + ahead);
  }

  function context() {
    return { active, studio: figure.studio, rummageTaskRunning: director.shown === "rummage" && rummage.taskRunning };
  }

  function setTaskAttribute(): void {
    const busy = director.shown === "rummage" && rummage.task && rummage.taskRunning;
    if (busy) root?.setAttribute("data-act", "");
    else root?.removeAttribute("data-act");
  }

  /** Evaluates the switch to the desired action and sets the new one up. */
  function switchNow(now: number): ActionSwitch | null {
    const change = director.evaluate(now, context());
    if (!change) return null;
    if (change.to === "rummage") {
      rummage.start(change.asTask);
      yard.paintIcon(currentAccent());
    }
    shown = animationFor(change.to);
    capes.actionSwitched();
    if (!still) {
      blend.capture(joints, (seconds) => {
        restPose();
        poseShown(seconds);
      });
      pendingBlend = change;
    }
    setTaskAttribute();
    return change;
  }

  function headAndYaw(pointer: { x: number; y: number }): void {
    const turn = headLook(pointer, figure.studioWeight, rig.look);
    skin.head.rotation.y = turn.yaw;
    skin.head.rotation.x += turn.pitch;
    viewer.playerWrapper.rotation.y = figure.yaw.value;
  }

  function pointer(): { x: number; y: number } {
    return options.scene?.ptr ?? { x: 0, y: 0 };
  }

  /** A fixed frame: the rest pose, the action at its moment, the resting head look, the yaw at its target. */
  function drawStill(): void {
    if (disposed) return;
    switchNow(clock());
    figure = stillFigure(figure, director.shown);
    restPose();
    poseShown();
    if (director.shown !== "rummage") shown.clock += STILL_STEP;
    headAndYaw(RESTING_POINTER);
    if (director.shown === "rummage") rummage.poseHead(rig);
    yard.place(rummage.time, rummage.searchEnd, rummage.found, figure.yardWeight);
    capes.stepSwap(0, director.shown, shown.clock);
    markCape();
    viewer.render();
  }

  function redraw(): void {
    if (still) drawStill();
    else viewer.render();
  }

  function settled(): boolean {
    return figureAtRest(figure, {
      showing: director.shown,
      pointerX: pointer().x,
      reactionsSettled: reactionsSettled(reactions),
      blendRunning: blend.running,
      capesBusy: capes.busy(),
      software: framePacer.software,
    });
  }

  function frame(dt: number, now: number, timeline: number): void {
    director.checkBoredom(now, context());
    switchNow(now);
    const showing = director.shown;
    if (showing === "rummage" && rummage.advance(timeline)) yard.paintIcon(currentAccent());

    restPose();
    if (showing !== "rummage") shown.clock += reduced ? 0 : dt;
    poseShown();

    const ptr = pointer();
    // The cape's own change steps first: a cape that finished going is no longer worn for the gestures.
    const capeSwings = capes.swings(showing);
    const shiver = capes.shiver(now);
    capes.stepChange(dt);
    const rightArmFree = !rightArmActions.has(showing);
    stepReactions(reactions, dt, rightArmFree);
    const yardBefore = figure.yardWeight;
    const step = stepFigure(
      figure,
      {
        now,
        timeline,
        showing,
        pointer: ptr,
        active,
        reduced,
        software: framePacer.software,
        reactionsSettled: reactionsSettled(reactions),
        blendRunning: blend.running,
        wearsCape: player.cape.visible,
        fidgetFlag,
        random: Math.random,
      },
      dt,
    );
    figure = step.state;

    if (capeSwings) player.cape.rotation.x += figure.capeLift + Math.max(figure.capeSwing.value, -0.12);
    player.cape.rotation.x += shiver;
    poseReactions(rig, reactions, rightArmFree, [player.cape, player.elytra]);
    headAndYaw(ptr);
    if (step.gesture) {
      const { name, side, weight, elapsed } = step.gesture;
      poseFidget(rig, name, side, weight, elapsed);
    }
    if (showing === "rummage") {
      rummage.poseHead(rig);
      for (const cue of rummage.cues()) {
        if (cue.kind === "capeKick") figure = kickCape(figure, cue.strength);
        else capes.sparkles(cue.count, yard.icon.getWorldPosition(new THREE.Vector3()));
      }
    }
    capes.stepSwap(dt, showing, shown.clock);
    if (yardNeedsPlacing(yardBefore, figure.yardWeight)) yard.place(rummage.time, rummage.searchEnd, rummage.found, figure.yardWeight);
    setTaskAttribute();

    if (pendingBlend) {
      blend.start(history, pendingBlend.blend, dt, now);
      pendingBlend = null;
    }
    blend.apply(joints, dt);
    history.record(readPose(joints), dt, now);
    capes.stepFrame(dt, now);
    markCape();

    if (options.app) {
      // Written only when they change: a style variable on the frame's root
      // restyles the whole page.
      const shift = parallax(ptr);
      if (shift.ax !== shownShift.ax) options.app.style.setProperty("--ax", shift.ax);
      if (shift.ay !== shownShift.ay) options.app.style.setProperty("--ay", shift.ay);
      shownShift = shift;
    }
    viewer.render();
    if (pendingStop && !(director.shown === "rummage" && rummage.taskRunning)) {
      pendingStop = false;
      active = false;
    }
  }

  function loop(now: number): void {
    if (disposed) return;
    // An idle figure asks for nothing until it is set active again.
    if (!active || still) return;
    if (document.hidden) return frames.wake();
    let own = ownFrameGap(settled(), director.shown);
    if (framePacer.due(own, now, lastDrawn)) {
      const dt = frameTime(now - lastDrawn, framePacer.away);
      const timeline = timelineStep(now - lastDrawn);
      lastDrawn = now;
      frame(dt, now, timeline);
      own = ownFrameGap(settled(), director.shown);
    }
    frames.next(own, now, lastDrawn);
  }
  // Between the frames of a settled figure the loop sleeps; whatever can
  // unsettle it (input, a gesture, a cape, the wardrobe) wakes it.
  const frames = pacedFrames(loop);
  const stir = () => frames.wake();

  // Input: the quiet time restarts, a bored figure stands up, a gesture fades out.
  let lastScreen = { x: Number.NaN, y: Number.NaN };
  function onInput(): void {
    const now = clock();
    director.input(now);
    figure = figureInput(figure, now, fidgetFlag);
    stir();
  }
  function onPointerMove(event: PointerEvent): void {
    if (event.screenX === lastScreen.x && event.screenY === lastScreen.y) return;
    lastScreen = { x: event.screenX, y: event.screenY };
    onInput();
  }
  const inputEvents = ["pointerdown", "keydown", "wheel"] as const;
  window.addEventListener("pointermove", onPointerMove, { passive: true });
  for (const name of inputEvents) window.addEventListener(name, onInput, { passive: true });

  // The first frame; the yard shows only while a rummage plays.
  if (director.shown === "rummage") rummage.start(false);
  figure = { ...figure, yardWeight: director.shown === "rummage" ? 1 : 0 };
  yard.place(rummage.time, rummage.searchEnd, rummage.found, figure.yardWeight);
  if (still) {
    drawStill();
  } else {
    restPose();
    poseShown();
    const { studio, spinOffset, front } = figure;
    figure = { ...figure, yaw: { value: yawTarget(director.shown, studio, spinOffset, RESTING_POINTER.x, front), speed: 0 } };
    headAndYaw(RESTING_POINTER);
    const first = readPose(joints);
    history.record(first, 0, createdAt);
    history.record(readPose(joints), 0, createdAt);
    viewer.render();
    stir();
  }

  const live = () => !disposed;
  const moving = () => !disposed && active && !still;

  const avatar: Avatar = {
    async setSkin(url, slim) {
      if (!live()) return;
      const generation = ++skinGeneration;
      const image = new Image();
      image.src = url;
      try {
        await image.decode();
      } catch (error) {
        console.error("avatar: the skin does not load", error);
        return;
      }
      if (!live() || generation !== skinGeneration) return;
      viewer.loadSkin(image, { model: slim === undefined ? "auto-detect" : slim ? "slim" : "default" });
      redraw();
    },
    setActive(on) {
      if (!live()) return;
      if (!on && director.shown === "rummage" && rummage.taskRunning) {
        pendingStop = true;
        return;
      }
      pendingStop = false;
      if (on && !active) lastDrawn = clock();
      active = on;
      if (on) stir();
    },
    setFit(scale) {
      if (!live()) return;
      const ratio = pixelRatioFor(scale);
      if (ratio === fitRatio) return;
      fitRatio = ratio;
      viewer.pixelRatio = ratio;
      redraw();
    },
    setTask(action: TaskAction | null, outcome: TaskOutcome = "found") {
      if (!live()) return;
      if (director.shown === "rummage" && action !== "rummage") rummage.release(outcome);
      if (action === "rummage" && director.shown === "rummage" && !rummage.task) rummage.requestTask();
      director.task = action;
      if (still) drawStill();
      else switchNow(clock());
      stir();
    },
    setAction(name) {
      if (!live()) return;
      director.request(isActionName(name) ? name : "idle");
      if (still) drawStill();
      stir();
    },
    setStudio(on, showFront = false) {
      if (!live() || (on === figure.studio && showFront === figure.front)) return;
      if (on && !figure.studio) director.wake();
      figure = figureStudio(figure, on, showFront);
      if (still) drawStill();
      stir();
    },
    spin(radians) {
      if (!live()) return;
      figure = { ...figure, spinOffset: figure.spinOffset + radians };
      if (still) drawStill();
      stir();
    },
    swing() {
      if (moving()) startSwing(reactions, director.shown === "hit");
      stir();
    },
    duck() {
      if (moving()) startDuck(reactions, director.shown === "crouch" || director.shown === "sit");
      stir();
    },
    greet() {
      if (!moving() || director.shown === "rummage") return;
      figure = kickCape(figure, startGreet(reactions));
      stir();
    },
    async setCape(picture: CapePicture | null) {
      if (!live()) return;
      await capes.setCape(picture, { studio: figure.studio, weight: figure.studioWeight }, director.shown, shown.clock);
      if (!live()) return;
      markCape();
      redraw();
      stir();
    },
    erodeCape(share) {
      if (live()) capes.erode(share);
      stir();
    },
    breakCape() {
      if (live()) capes.breakApart();
      stir();
    },
    celebrateCape() {
      if (live()) capes.celebrate();
      stir();
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      frames.dispose();
      window.removeEventListener("pointermove", onPointerMove);
      for (const name of inputEvents) window.removeEventListener(name, onInput);
      root?.removeAttribute("data-act");
      yard.dispose();
      capes.dispose();
      viewer.dispose();
    },
  };
  return avatar;
}
