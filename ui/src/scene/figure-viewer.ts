// The live figure's viewer: a skinview3d viewer over three.js set up for the
// stage (camera, light, the foot row), the figure's rig, and the library's
// own animations posed on the figure's clock.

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
import { type ActionName, libraryActions, type Rig } from "./actions";
import { gradeFilter, installGradeToneMapping } from "./figure-grade";
import type { BlendJoint } from "./inertial-blend";
import { figurePixelRatio } from "./motion";

const CANVAS_WIDTH = 800;
const CANVAS_HEIGHT = 808;
/** The canvas row the figure's feet stand on (the stage's foot point). */
const FOOT_ROW = 593;
/** The figure's soles lie this far below its origin, in skin pixels. */
const SOLE_DEPTH = 16;

/** The figure's canvas pixels per stage pixel at stage scale `scale`. */
export function pixelRatioFor(scale: number, software: boolean = framePacer.software): number {
  return figurePixelRatio(typeof devicePixelRatio === "number" ? devicePixelRatio : 1, scale, software);
}

/** A viewer on `canvas` with the skin loaded; it renders only when asked. */
export async function createFigureViewer(
  canvas: HTMLCanvasElement,
  options: { skin: string; fit: number; still: boolean },
): Promise<SkinViewer> {
  const viewer = new SkinViewer({
    canvas,
    width: CANVAS_WIDTH,
    height: CANVAS_HEIGHT,
    pixelRatio: pixelRatioFor(options.fit),
    preserveDrawingBuffer: options.still,
    renderPaused: true,
    enableControls: false,
    fov: 26,
    zoom: 0.52,
  });
  viewer.renderer.debug.checkShaderErrors = false;
  // The canvas is drawn finer than the stage's pixels already; where the
  // rasteriser is the processor the extra smoothing pass costs more than the
  // whole figure. Straight to the canvas, the colours stay as the pass gave
  // them, and the figure's shaders end with its colour grade there, rather
  // than a filter the page's main thread runs over the canvas on every frame.
  if (framePacer.software) {
    viewer.fxaaPass.enabled = false;
    viewer.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
  }
  if (framePacer.software && installGradeToneMapping(THREE.ShaderChunk)) viewer.renderer.toneMapping = THREE.CustomToneMapping;
  else canvas.style.filter = gradeFilter();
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
  player.elytra.leftWing.rotation.order = "ZYX";
  player.elytra.rightWing.rotation.order = "ZYX";
  return viewer;
}

/** The library's animation of `name`, posed at a moment of the outer clock. */
export function libraryAnimation(player: PlayerObject, name: ActionName): (time: number) => void {
  const action = libraryActions[name as keyof typeof libraryActions];
  const base: PlayerAnimation =
    action.base === "walking" ? new WalkingAnimation() : action.base === "hit" ? new HitAnimation() : new IdleAnimation();
  let overlay: PlayerAnimation | null = null;
  if (action.overlay === "wave") overlay = new WaveAnimation("right");
  if (action.overlay === "crouch") {
    const crouch = new CrouchAnimation();
    crouch.showProgress = true;
    crouch.runOnce = true;
    overlay = crouch;
  }
  // Each member is posed at the outer clock times its own speed, with no time step.
  return (time) => {
    base.progress = time * action.speed;
    base.update(player, 0);
    if (overlay) {
      overlay.progress = time;
      overlay.update(player, 0);
    }
  };
}

export function rigOf(player: PlayerObject): Rig {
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

/** The joints the inertial blend carries over an action switch. */
export function blendJoints(player: PlayerObject): BlendJoint[] {
  const { skin } = player;
  return [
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
}
