// The live figure: a skinview3d viewer over three.js that this module drives
// frame by frame. This file is loaded on demand, so the two libraries never
// hold up the first paint.

import * as THREE from "three";
import {
  CrouchAnimation,
  HitAnimation,
  IdleAnimation,
  type PlayerAnimation,
  type PlayerObject,
  SkinViewer,
  WalkingAnimation,
  WaveAnimation,
} from "skinview3d";
import { framePacer } from "../look/frame-pacer";
import {
  type ActionName,
  CAPE_REST,
  isActionName,
  isLibraryAction,
  libraryActions,
  poseActions,
  type Rig,
  rummagePose,
  RummageRun,
  rummageYard,
  WING_REST,
  yardNeedsPlacing,
  yardWeightStep,
} from "./actions";
import { ActionDirector, type ActionSwitch } from "./action-director";
import { CapeEffects } from "./capes/cape-effects";
import type { TaskAction, TaskOutcome } from "./avatar-task";
import type { Avatar, AvatarOptions, CapePicture } from "./avatar-types";
import { type FidgetName, fidgetTimes, fidgetWeight, nextFidget, poseFidget } from "./fidgets";
import { type BlendJoint, InertialBlend, PoseHistory, readPose } from "./inertial-blend";
import {
  capeSwingOver,
  capeSwingStep,
  figurePixelRatio,
  figureSettled,
  follow,
  frameTime,
  headLook,
  ownFrameGap,
  parallax,
  rightArmActions,
  type Spring,
  timelineStep,
  yawSpringStep,
  yawTarget,
} from "./motion";
import {
  poseReactions,
  reactionsSettled,
  restingReactions,
  startDuck,
  startGreet,
  startSwing,
  stepReactions,
} from "./reactions";

const CANVAS_WIDTH = 800;
const CANVAS_HEIGHT = 808;
/** The canvas row the figure's feet stand on (the stage's foot point). */
const FOOT_ROW = 593;
/** The figure's soles lie this far below its origin, in skin pixels. */
const SOLE_DEPTH = 16;
/** Where the head looks in fixed frames and in the first frame. */
const RESTING_POINTER = { x: -0.18, y: 0.08 };
/** How far a fixed frame moves the action's clock on, so a later one shows a later moment. */
const STILL_STEP = 1.4;
const FIDGET_FADE = 0.22;
const FIDGET_CAPE_KICK = 3.8;

/** The figure's canvas pixels per stage pixel at stage scale `scale`. */
export function pixelRatioFor(scale: number, software: boolean = framePacer.software): number {
  return figurePixelRatio(typeof devicePixelRatio === "number" ? devicePixelRatio : 1, scale, software);
}

/** One shown action: a clock and how to pose the figure at a moment of it. */
interface ShownAnimation {
  clock: number;
  pose(time: number): void;
}

interface RunningFidget {
  name: FidgetName;
  side: number;
  elapsed: number;
  /** 1 while it plays; falls to 0 when input or the wardrobe sends it away. */
  fade: number;
  fading: boolean;
  kicked: boolean;
}

function libraryAnimation(player: PlayerObject, name: ActionName): (time: number) => void {
  const spec = libraryActions[name as keyof typeof libraryActions];
  const base: PlayerAnimation =
    spec.base === "walking" ? new WalkingAnimation() : spec.base === "hit" ? new HitAnimation() : new IdleAnimation();
  let overlay: PlayerAnimation | null = null;
  if (spec.overlay === "wave") overlay = new WaveAnimation("right");
  if (spec.overlay === "crouch") {
    const crouch = new CrouchAnimation();
    crouch.showProgress = true;
    crouch.runOnce = true;
    overlay = crouch;
  }
  // Each member is posed at the outer clock times its own speed, with no time step.
  return (time) => {
    base.progress = time * spec.speed;
    base.update(player, 0);
    if (overlay) {
      overlay.progress = time;
      overlay.update(player, 0);
    }
  };
}

function rigOf(player: PlayerObject): Rig {
  const { skin } = player;
  return {
    figure: player,
    head: skin.head,
    body: skin.body,
    leftArm: skin.leftArm,
    rightArm: skin.rightArm,
    leftLeg: skin.leftLeg,
    rightLeg: skin.rightLeg,
    cape: player.cape,
    leftWing: player.elytra.leftWing,
    rightWing: player.elytra.rightWing,
    look: { yaw: 0, weight: 0 },
  };
}

function currentAccent(): string | null {
  if (typeof document === "undefined") return null;
  const value = getComputedStyle(document.documentElement).getPropertyValue("--accent").trim();
  return value || null;
}

export async function buildAvatar(canvas: HTMLCanvasElement, options: AvatarOptions): Promise<Avatar> {
  const { still, reduced } = options;
  const viewer = new SkinViewer({
    canvas,
    width: CANVAS_WIDTH,
    height: CANVAS_HEIGHT,
    pixelRatio: pixelRatioFor(options.fit),
    preserveDrawingBuffer: still,
    renderPaused: true,
    enableControls: false,
    fov: 26,
    zoom: 0.52,
  });
  viewer.renderer.debug.checkShaderErrors = false;
  // The canvas is drawn finer than the stage's pixels already; where the
  // rasteriser is the processor the extra smoothing pass costs more than the
  // whole figure. Straight to the canvas, the colours stay as the pass gave them.
  if (framePacer.software) {
    viewer.fxaaPass.enabled = false;
    viewer.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
  }
  viewer.controls.enabled = false;
  viewer.autoRotate = false;
  // A tight depth range around the figure keeps its layers from fighting.
  const distance = viewer.camera.position.length();
  viewer.camera.near = distance - 40;
  viewer.camera.far = distance + 40;
  viewer.camera.updateProjectionMatrix();
  // Lift the figure so that the ground under it lands on the foot row of the canvas.
  const halfHeight = distance * Math.tan((viewer.camera.fov * Math.PI) / 360);
  const footDrop = ((FOOT_ROW - CANVAS_HEIGHT / 2) / (CANVAS_HEIGHT / 2)) * halfHeight;
  viewer.playerWrapper.position.y = SOLE_DEPTH - footDrop;

  const player = viewer.playerObject;
  const { skin } = player;
  // The library gives the right leg depth-offset copies of the materials; the body's own look cleaner.
  (skin.rightLeg.innerLayer as THREE.Mesh).material = (skin.body.innerLayer as THREE.Mesh).material;
  (skin.rightLeg.outerLayer as THREE.Mesh).material = (skin.body.outerLayer as THREE.Mesh).material;
  viewer.globalLight.color.set("#ffe6c4");
  viewer.globalLight.intensity = 2.5;
  viewer.cameraLight.color.set("#fff0dc");
  viewer.cameraLight.intensity = 40;

  try {
    await viewer.loadSkin(options.skin, { model: "auto-detect" });
  } catch (error) {
    viewer.dispose();
    throw error;
  }

  const yard = rummageYard(THREE, options.logo ? { logo: options.logo } : {});
  viewer.playerWrapper.add(yard.group);
  skin.rightArm.add(yard.icon);
  player.elytra.leftWing.rotation.order = "ZYX";
  player.elytra.rightWing.rotation.order = "ZYX";

  const rig = rigOf(player);
  const joints: BlendJoint[] = [
    player,
    skin.head,
    skin.body,
    skin.leftArm,
    skin.rightArm,
    skin.leftLeg,
    skin.rightLeg,
    player.cape,
    player.elytra.leftWing,
    player.elytra.rightWing,
  ];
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

  let disposed = false;
  let active = false;
  let pendingStop = false;
  let studio = options.studio;
  // The wardrobe's skins tab shows the figure from the front.
  let front = false;
  let studioWeight = studio ? 1 : 0;
  let spinOffset = 0;
  let yaw: Spring = { value: 0, speed: 0 };
  let capeLift = 0;
  let capeSwing: Spring = { value: 0, speed: 0 };
  let yardWeight = 0;
  /** True while the cape's swing comes from a fidget's kick alone. */
  let swingFromFidget = false;
  let fidget: RunningFidget | null = null;
  let lastFidget: FidgetName | null = null;
  let nextFidgetAt = createdAt + (fidgetFlag !== null ? 1200 : 5000);
  let lastInputAt = createdAt;
  let lastDrawn = createdAt;
  let shownShift = { ax: "", ay: "" };
  let pendingBlend: ActionSwitch | null = null;
  let shown: ShownAnimation = animationFor(initial);
  let skinGeneration = 0;
  let fitRatio = pixelRatioFor(options.fit);
  let frameId = 0;
  const capes = new CapeEffects({
    three: THREE,
    viewer,
    player,
    stillMode: still || reduced,
    reduced,
    accent: currentAccent,
    kick: (strength) => kickCape(strength),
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
    return { active, studio, rummageTaskRunning: director.shown === "rummage" && rummage.taskRunning };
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
    const turn = headLook(pointer, studioWeight, rig.look);
    skin.head.rotation.y = turn.yaw;
    skin.head.rotation.x += turn.pitch;
    viewer.playerWrapper.rotation.y = yaw.value;
  }

  function pointer(): { x: number; y: number } {
    return options.scene?.ptr ?? { x: 0, y: 0 };
  }

  /** A fixed frame: the rest pose, the action at its moment, the resting head look, the yaw at its target. */
  function drawStill(): void {
    if (disposed) return;
    switchNow(clock());
    studioWeight = studio ? 1 : 0;
    restPose();
    poseShown();
    if (director.shown !== "rummage") shown.clock += STILL_STEP;
    yaw = { value: yawTarget(director.shown, studio, spinOffset, RESTING_POINTER.x, front), speed: 0 };
    headAndYaw(RESTING_POINTER);
    if (director.shown === "rummage") rummage.poseHead(rig);
    yardWeight = yardWeightStep(yardWeight, director.shown === "rummage", 0, true);
    yard.place(rummage.time, rummage.searchEnd, rummage.found, yardWeight);
    capes.stepSwap(0, director.shown, shown.clock);
    markCape();
    viewer.render();
  }

  function redraw(): void {
    if (still) drawStill();
    else viewer.render();
  }

  function kickCape(strength: number, byFidget = false): void {
    capeSwing.speed += strength;
    swingFromFidget = byFidget;
  }

  function settled(): boolean {
    const target = yawTarget(director.shown, studio, spinOffset, pointer().x, front);
    const swinging = Math.abs(capeSwing.value) >= 0.002 || Math.abs(capeSwing.speed) >= 0.01;
    if (!swinging) swingFromFidget = false;
    const busy =
      studio ||
      !reactionsSettled(reactions) ||
      yardWeight !== 0 ||
      blend.running ||
      Math.abs(yaw.speed) >= 0.01 ||
      Math.abs(yaw.value - target) >= 0.002 ||
      capes.busy();
    return figureSettled({ busy, fidgeting: fidget !== null, swinging, swingFromFidget }, framePacer.software);
  }

  function stepFidgets(dt: number, now: number): void {
    if (fidget) {
      const running = fidget;
      running.elapsed += dt;
      if (running.fading) running.fade = Math.max(0, running.fade - dt / FIDGET_FADE);
      const { seconds } = fidgetTimes[running.name];
      if (running.elapsed >= seconds || running.fade <= 0 || director.shown !== "idle") {
        fidget = null;
        nextFidgetAt = now + (fidgetFlag !== null ? 1500 : 7000 + Math.random() * 7000);
      } else {
        const weight = fidgetWeight(running.name, running.elapsed, running.fade);
        poseFidget(rig, running.name, running.side, weight, running.elapsed);
        if (running.name === "cape" && !running.kicked && running.elapsed >= 1 && !running.fading) {
          running.kicked = true;
          kickCape(FIDGET_CAPE_KICK, true);
        }
      }
      return;
    }
    const eligible =
      director.shown === "idle" &&
      !studio &&
      studioWeight < 0.02 &&
      active &&
      !still &&
      reactionsSettled(reactions) &&
      !blend.running;
    if (!eligible || now < nextFidgetAt) return;
    if (fidgetFlag === null && now - lastInputAt < 3000) return;
    const name = nextFidget(lastFidget, player.cape.visible, fidgetFlag, Math.random);
    if (!name) {
      nextFidgetAt = now + 1500;
      return;
    }
    lastFidget = name;
    fidget = { name, side: Math.random() < 0.5 ? -1 : 1, elapsed: 0, fade: 1, fading: false, kicked: false };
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
    const target = yawTarget(showing, studio, spinOffset, ptr.x, front);
    yaw = reduced ? { value: target, speed: 0 } : yawSpringStep(yaw, target, dt);
    studioWeight += ((studio ? 1 : 0) - studioWeight) * follow(3.4, dt);

    capeLift += (Math.min(Math.abs(yaw.speed) * 0.2, 0.85) - capeLift) * follow(7, dt);
    // At the resting pace the swing keeps its own time, as the fidget that kicked it does.
    capeSwing = framePacer.software ? capeSwingOver(capeSwing, timeline) : capeSwingStep(capeSwing, dt);
    if (capes.swings(showing)) player.cape.rotation.x += capeLift + Math.max(capeSwing.value, -0.12);
    player.cape.rotation.x += capes.shiver(now);
    capes.stepChange(dt);

    const rightArmFree = !rightArmActions.has(showing);
    stepReactions(reactions, dt, rightArmFree);
    poseReactions(rig, reactions, rightArmFree, [player.cape, player.elytra]);

    headAndYaw(ptr);
    // At the resting pace a frame's capped step would stretch a gesture several times over.
    stepFidgets(framePacer.software ? timeline : dt, now);
    if (showing === "rummage") {
      rummage.poseHead(rig);
      for (const cue of rummage.cues()) {
        if (cue.kind === "capeKick") kickCape(cue.strength);
        else capes.sparkles(cue.count, yard.icon.getWorldPosition(new THREE.Vector3()));
      }
    }
    capes.stepSwap(dt, showing, shown.clock);
    const before = yardWeight;
    yardWeight = yardWeightStep(yardWeight, showing === "rummage", dt, still);
    if (yardNeedsPlacing(before, yardWeight)) yard.place(rummage.time, rummage.searchEnd, rummage.found, yardWeight);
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
    frameId = requestAnimationFrame(loop);
    if (!active || still || document.hidden) return;
    if (!framePacer.due(ownFrameGap(settled(), director.shown), now, lastDrawn)) return;
    const dt = frameTime(now - lastDrawn, framePacer.away);
    const timeline = timelineStep(now - lastDrawn);
    lastDrawn = now;
    frame(dt, now, timeline);
  }

  // Input: the quiet time restarts, a bored figure stands up, a gesture fades out.
  let lastScreen = { x: Number.NaN, y: Number.NaN };
  function onInput(): void {
    const now = clock();
    lastInputAt = now;
    director.input(now);
    if (fidget && fidgetFlag === null) fidget.fading = true;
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
  yardWeight = director.shown === "rummage" ? 1 : 0;
  yard.place(rummage.time, rummage.searchEnd, rummage.found, yardWeight);
  if (still) {
    drawStill();
  } else {
    restPose();
    poseShown();
    yaw = { value: yawTarget(director.shown, studio, spinOffset, RESTING_POINTER.x, front), speed: 0 };
    headAndYaw(RESTING_POINTER);
    const first = readPose(joints);
    history.record(first, 0, createdAt);
    history.record(readPose(joints), 0, createdAt);
    viewer.render();
    frameId = requestAnimationFrame(loop);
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
    },
    setAction(name) {
      if (!live()) return;
      director.request(isActionName(name) ? name : "idle");
      if (still) drawStill();
    },
    setStudio(on, showFront = false) {
      if (!live() || (on === studio && showFront === front)) return;
      // Another tab starts from its own face.
      if (showFront !== front) spinOffset = 0;
      front = showFront;
      if (on !== studio) {
        studio = on;
        if (on) {
          director.wake();
          if (fidget) fidget.fading = true;
        } else {
          spinOffset = 0;
        }
      }
      if (still) drawStill();
    },
    spin(radians) {
      if (!live()) return;
      spinOffset += radians;
      if (still) drawStill();
    },
    swing() {
      if (moving()) startSwing(reactions, director.shown === "hit");
    },
    duck() {
      if (moving()) startDuck(reactions, director.shown === "crouch" || director.shown === "sit");
    },
    greet() {
      if (!moving() || director.shown === "rummage") return;
      kickCape(startGreet(reactions));
    },
    async setCape(picture: CapePicture | null) {
      if (!live()) return;
      await capes.setCape(picture, { studio, weight: studioWeight }, director.shown, shown.clock);
      if (!live()) return;
      markCape();
      redraw();
    },
    erodeCape(share) {
      if (live()) capes.erode(share);
    },
    breakCape() {
      if (live()) capes.breakApart();
    },
    celebrateCape() {
      if (live()) capes.celebrate();
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      cancelAnimationFrame(frameId);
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
