// Renders the room to a JPEG data URL (window.renderPhoto): the room at twice
// the output size, the right-front bush in a second pass blurred like a near
// object out of focus, a soft glow around bright parts, a warm grade, then a
// downscale to the shipped size.

import * as THREE from "three";
import { EffectComposer } from "three/addons/postprocessing/EffectComposer.js";
import { OutputPass } from "three/addons/postprocessing/OutputPass.js";
import { RenderPass } from "three/addons/postprocessing/RenderPass.js";
import { SSAOPass } from "three/addons/postprocessing/SSAOPass.js";
import { buildRoom, FOREGROUND_LAYER } from "./scene.js";

const OUTPUT = { width: 1500, height: 900 };
const quick = new URLSearchParams(location.search).has("quick");
const WORK = quick ? { width: 1500, height: 900 } : { width: 3000, height: 1800 };

function canvas2d(width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return [canvas, canvas.getContext("2d")];
}

function renderLayers() {
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true, alpha: true });
  renderer.setPixelRatio(1);
  renderer.setSize(WORK.width, WORK.height, false);
  renderer.shadowMap.enabled = true;
  renderer.shadowMap.type = THREE.PCFSoftShadowMap;
  renderer.toneMapping = THREE.ACESFilmicToneMapping;
  renderer.toneMappingExposure = 1.2;
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  const { scene, camera } = buildRoom();

  const [room, roomContext] = canvas2d(WORK.width, WORK.height);
  // The room with ambient occlusion: corners, shelves and the ground under things darken softly.
  camera.layers.set(0);
  const composer = new EffectComposer(renderer);
  const occlusion = new SSAOPass(scene, camera, WORK.width, WORK.height);
  Object.assign(occlusion, { kernelRadius: 0.7, minDistance: 0.0004, maxDistance: 0.05 });
  composer.addPass(new RenderPass(scene, camera));
  composer.addPass(occlusion);
  composer.addPass(new OutputPass());
  composer.render();
  roomContext.drawImage(renderer.domElement, 0, 0);
  composer.dispose();

  const [front, frontContext] = canvas2d(WORK.width, WORK.height);
  const background = scene.background;
  scene.background = null;
  renderer.setClearColor(0x000000, 0);
  camera.layers.set(FOREGROUND_LAYER);
  renderer.render(scene, camera);
  frontContext.drawImage(renderer.domElement, 0, 0);
  scene.background = background;
  renderer.dispose();
  return { room, front };
}

function compose({ room, front }) {
  const scale = WORK.width / OUTPUT.width;
  const [work, context] = canvas2d(WORK.width, WORK.height);
  context.drawImage(room, 0, 0);
  // The near bush, out of focus.
  context.filter = `blur(${14 * scale}px)`;
  context.drawImage(front, 0, 0);
  context.filter = "none";

  // Downscale (2:1 averages four pixels into one).
  const [out, outContext] = canvas2d(OUTPUT.width, OUTPUT.height);
  outContext.imageSmoothingEnabled = true;
  outContext.imageSmoothingQuality = "high";
  outContext.drawImage(work, 0, 0, OUTPUT.width, OUTPUT.height);

  // Glow: the brightest parts, blurred wide and added back.
  const [glow, glowContext] = canvas2d(OUTPUT.width, OUTPUT.height);
  glowContext.filter = "brightness(0.9) contrast(3.2) brightness(0.55)";
  glowContext.drawImage(out, 0, 0);
  outContext.globalCompositeOperation = "screen";
  outContext.filter = "blur(26px)";
  outContext.globalAlpha = 0.55;
  outContext.drawImage(glow, 0, 0);
  outContext.filter = "none";
  outContext.globalAlpha = 1;
  outContext.globalCompositeOperation = "source-over";

  // Warm grade: lift the shadows towards amber, a touch more contrast.
  const pixels = outContext.getImageData(0, 0, OUTPUT.width, OUTPUT.height);
  const d = pixels.data;
  for (let i = 0; i < d.length; i += 4) {
    for (let c = 0; c < 3; c += 1) {
      const v = d[i + c] / 255;
      const curved = v + (v * v * (3 - 2 * v) - v) * 0.18;
      const lift = [0.035, 0.018, 0.0][c] * (1 - v);
      const warm = [1.03, 1.0, 0.93][c];
      d[i + c] = Math.max(0, Math.min(255, Math.round((curved * warm + lift) * 255)));
    }
  }
  outContext.putImageData(pixels, 0, 0);
  return out;
}

window.renderPhoto = async () => compose(renderLayers()).toDataURL("image/jpeg", 0.88);
