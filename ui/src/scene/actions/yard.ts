// The rummage yard built from textured boxes: a track of four pieces, a cart
// carrying a chest with a hinged lid, soft shadows, and the found block the
// figure holds up. `place` poses all of it for a moment of the play.

import type * as Three from "three";
import { LOGO_MARK_PNG } from "../../assets/inline-pictures";
import { mix } from "./math";
import {
  blockSize,
  blockSpin,
  cartBob,
  cartRoll,
  cartVisible,
  cartX,
  lidRoll,
  TRACK_PIECES,
  trackEdgeFade,
  trackPiece,
  trackShadowOpacity,
  wheelTurn,
} from "./rummage-props";
import type { RummageYard, RummageYardOptions } from "./yard-api";
import { patchYardFade, type YardFadeUniforms } from "./yard-fade";
import {
  type Atlas,
  atlasLayout,
  atlasUv,
  chest,
  type FacePainter,
  faceSizes,
  type FaceRect,
  latch,
  lid,
  metal,
  paintAtlas,
  rail,
  tie,
  wheel,
} from "./yard-textures";

type ThreeModule = typeof Three;

const GROUND = -16;
const TRACK_Z = 12;
const DEFAULT_ACCENT = "#5fe08f";
const SHADOW = "16, 8, 2";
/** Texture pixels per unit on the found block. */
const BLOCK_SCALE = 4;

function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Points each face of a box geometry at its rectangle in the atlas. */
function mapFaces(geometry: Three.BoxGeometry, faces: FaceRect[], size: { width: number; height: number }): void {
  const uv = geometry.getAttribute("uv");
  for (let i = 0; i < uv.count; i += 1) {
    const [u, v] = atlasUv(uv.getX(i), uv.getY(i), faces[Math.floor(i / 4)]!, size);
    uv.setXY(i, u, v);
  }
  uv.needsUpdate = true;
}

function pixelTexture(three: ThreeModule, canvas: HTMLCanvasElement): Three.CanvasTexture {
  const texture = new three.CanvasTexture(canvas);
  texture.magFilter = three.NearestFilter;
  texture.minFilter = three.NearestFilter;
  texture.generateMipmaps = false;
  texture.colorSpace = three.SRGBColorSpace;
  return texture;
}

function atlasCanvas(atlas: Atlas): HTMLCanvasElement {
  const canvas = makeCanvas(atlas.width, atlas.height);
  canvas.getContext("2d")?.putImageData(new ImageData(atlas.data, atlas.width, atlas.height), 0, 0);
  return canvas;
}

export function rummageYard(three: ThreeModule, options: RummageYardOptions = {}): RummageYard {
  const fade: YardFadeUniforms = { yardFade: { value: 1 }, yardFrame: { value: new three.Matrix4() } };
  const owned = new Set<{ dispose(): void }>();
  const boxes = new Map<string, { geometry: Three.BoxGeometry; material: Three.Material }>();

  function own<T extends { dispose(): void }>(thing: T): T {
    owned.add(thing);
    return thing;
  }

  /** A box mesh; boxes of the same kind and size share geometry, texture and material. */
  function box(kind: string, painter: FacePainter, w: number, h: number, d: number): Three.Mesh {
    const key = `${kind}:${w}x${h}x${d}`;
    let shared = boxes.get(key);
    if (!shared) {
      const atlas = paintAtlas(faceSizes(w, h, d), painter);
      const geometry = own(new three.BoxGeometry(w, h, d));
      mapFaces(geometry, atlas.faces, atlas);
      const map = own(pixelTexture(three, atlasCanvas(atlas)));
      // a little of its own colour glows, so the props read under the figure's dim stage lights
      const material = own(
        new three.MeshStandardMaterial({ map, roughness: 0.9, metalness: 0, emissive: 0xffffff, emissiveMap: map, emissiveIntensity: 0.4 }),
      );
      patchYardFade(material, fade);
      shared = { geometry, material };
      boxes.set(key, shared);
    }
    return new three.Mesh(shared.geometry, shared.material);
  }

  function at<T extends Three.Object3D>(thing: T, x: number, y: number, z: number): T {
    thing.position.set(x, y, z);
    return thing;
  }

  /** A flat shadow on the ground drawn from a canvas gradient. */
  function shadow(width: number, depth: number, canvas: HTMLCanvasElement): Three.Mesh {
    const map = own(new three.CanvasTexture(canvas));
    const material = own(new three.MeshBasicMaterial({ map, transparent: true, depthWrite: false }));
    patchYardFade(material, fade);
    const mesh = new three.Mesh(own(new three.PlaneGeometry(width, depth)), material);
    mesh.rotation.x = -Math.PI / 2;
    mesh.renderOrder = -1;
    return mesh;
  }

  function bandCanvas(): HTMLCanvasElement {
    const canvas = makeCanvas(2, 64);
    const context = canvas.getContext("2d");
    if (context) {
      const band = context.createLinearGradient(0, 0, 0, 64);
      band.addColorStop(0, `rgba(${SHADOW}, 0)`);
      band.addColorStop(0.5, `rgba(${SHADOW}, 0.4)`);
      band.addColorStop(1, `rgba(${SHADOW}, 0)`);
      context.fillStyle = band;
      context.fillRect(0, 0, 2, 64);
    }
    return canvas;
  }

  function spotCanvas(): HTMLCanvasElement {
    const canvas = makeCanvas(64, 64);
    const context = canvas.getContext("2d");
    if (context) {
      const spot = context.createRadialGradient(32, 32, 0, 32, 32, 32);
      spot.addColorStop(0, `rgba(${SHADOW}, 0.6)`);
      spot.addColorStop(0.55, `rgba(${SHADOW}, 0.27)`);
      spot.addColorStop(1, `rgba(${SHADOW}, 0)`);
      context.fillStyle = spot;
      context.fillRect(0, 0, 64, 64);
    }
    return canvas;
  }

  const group = new three.Group();
  group.name = "rummageYard";

  const pieces = Array.from({ length: TRACK_PIECES }, (_, i) => {
    const piece = at(new three.Group(), 32 - 16 * i, GROUND + 1, TRACK_Z);
    for (const z of [-6.5, 6.5]) piece.add(at(box("rail", rail, 16, 1, 1), 0, 0.5, z));
    for (const x of [-6, -2, 2, 6]) piece.add(at(box("tie", tie, 2, 1, 16), x, -0.5, 0));
    group.add(piece);
    return piece;
  });
  const trackShadow = at(shadow(68, 22, bandCanvas()), 8, -15.98, TRACK_Z);
  group.add(trackShadow);

  const cart = at(new three.Group(), 0, 0, TRACK_Z);
  const body = at(new three.Group(), 0, -12, 0);
  body.add(box("metal", metal, 20, 1, 14));
  for (const z of [-6.5, 6.5]) body.add(at(box("metal", metal, 20, 8, 1), 0, 4, z));
  for (const x of [-9.5, 9.5]) body.add(at(box("metal", metal, 1, 8, 12), x, 4, 0));
  body.add(at(box("chest", chest, 14, 9, 12), 0, 4.5, 0));
  // The lid turns about the chest's top edge at x = 7; the latch sits on the far edge.
  const hinge = at(new three.Group(), 7, 9, 0);
  hinge.add(at(box("lid", lid, 14, 4, 12), -7, 2, 0));
  hinge.add(at(box("latch", latch, 1, 3, 2), -14.5, 1, 0));
  body.add(hinge);
  cart.add(body);
  const wheels = [-6.5, 6.5].flatMap((x) => [-7.5, 7.5].map((z) => at(box("wheel", wheel, 4, 4, 1), x, -12, z)));
  for (const w of wheels) cart.add(w);
  group.add(cart);
  const cartShadow = at(shadow(30, 22, spotCanvas()), 0, -15.96, TRACK_Z);
  group.add(cartShadow);

  // The found block: its own atlas at four pixels per unit, unshaded, glowing softly.
  const blockSizes = faceSizes(8, 8, 1, BLOCK_SCALE);
  const blockLayout = atlasLayout(blockSizes);
  const blockCanvas = makeCanvas(blockLayout.width, blockLayout.height);
  const blockTexture = own(pixelTexture(three, blockCanvas));
  const blockGeometry = own(new three.BoxGeometry(8, 8, 1));
  mapFaces(blockGeometry, blockLayout.faces, blockLayout);
  const blockMaterial = own(
    new three.MeshStandardMaterial({
      map: blockTexture,
      emissive: 0xffffff,
      emissiveMap: blockTexture,
      emissiveIntensity: 0.45,
      roughness: 0.6,
      metalness: 0,
    }),
  );
  const icon = at(new three.Mesh(blockGeometry, blockMaterial), -1, -13.5, 0);
  icon.name = "rummageIcon";
  icon.visible = false;

  let accent = DEFAULT_ACCENT;
  let logo: HTMLImageElement | null = null;
  let disposed = false;

  function paintBlock(): void {
    const context = blockCanvas.getContext("2d");
    if (!context) return;
    context.clearRect(0, 0, blockCanvas.width, blockCanvas.height);
    const mark = logo?.complete && logo.naturalWidth > 0 ? whiteMark(logo) : null;
    blockLayout.faces.forEach((face, index) => {
      context.fillStyle = accent;
      context.fillRect(face.x, 0, face.width, face.height);
      if (index < 4) {
        context.fillStyle = "rgba(0, 0, 0, 0.35)";
        context.fillRect(face.x, 0, face.width, face.height);
        return;
      }
      const bevel = BLOCK_SCALE;
      context.fillStyle = "rgba(0, 0, 0, 0.32)";
      context.fillRect(face.x, 0, face.width, bevel);
      context.fillRect(face.x, face.height - bevel, face.width, bevel);
      context.fillRect(face.x, bevel, bevel, face.height - 2 * bevel);
      context.fillRect(face.x + face.width - bevel, bevel, bevel, face.height - 2 * bevel);
      if (mark) {
        const margin = face.width * 0.16;
        context.drawImage(mark, face.x + margin, margin, face.width - 2 * margin, face.height - 2 * margin);
      }
    });
    blockTexture.needsUpdate = true;
  }

  if (typeof Image !== "undefined") {
    logo = new Image();
    logo.onload = () => {
      if (!disposed) paintBlock();
    };
    logo.src = options.logo ?? LOGO_MARK_PNG;
  }
  paintBlock();

  return {
    group,
    icon,
    place(time, searchEnd, found, weight) {
      group.visible = weight > 0;
      fade.yardFade.value = weight;
      group.updateWorldMatrix(true, false);
      fade.yardFrame.value.copy(group.matrixWorld).invert();

      pieces.forEach((piece, i) => {
        const v = trackPiece(i, time, searchEnd);
        piece.visible = v > 0.002;
        piece.position.y = GROUND + 1 + 5 * (1 - Math.min(v, 1));
        piece.scale.setScalar(Math.max(0.002, mix(0.45, 1, v)));
      });
      const trackShade = trackShadowOpacity(time, searchEnd);
      trackShadow.visible = trackShade > 0.002;
      (trackShadow.material as Three.MeshBasicMaterial).opacity = trackShade;

      const x = cartX(time, searchEnd);
      const shown = cartVisible(time, searchEnd);
      cart.visible = shown;
      cart.position.x = x;
      body.position.y = -12 + cartBob(time, searchEnd);
      body.rotation.z = cartRoll(time, searchEnd);
      for (const w of wheels) w.rotation.z = wheelTurn(x);
      hinge.rotation.z = lidRoll(time, searchEnd);
      cartShadow.visible = shown;
      cartShadow.position.x = x;
      (cartShadow.material as Three.MeshBasicMaterial).opacity = trackEdgeFade(x);

      const size = found ? blockSize(time, searchEnd) : 0;
      icon.visible = size > 0.002 && weight > 0;
      icon.scale.setScalar(Math.max(0.002, size * weight));
      icon.rotation.set(0, blockSpin(time, searchEnd), 2.5);
    },
    paintIcon(colour) {
      accent = colour || DEFAULT_ACCENT;
      if (!disposed) paintBlock();
    },
    dispose() {
      disposed = true;
      if (logo) logo.onload = null;
      for (const thing of owned) thing.dispose();
      owned.clear();
      icon.removeFromParent();
      group.removeFromParent();
    },
  };
}

/** The logo mark painted white, keeping its transparency. */
function whiteMark(logo: HTMLImageElement): HTMLCanvasElement {
  const canvas = makeCanvas(logo.naturalWidth, logo.naturalHeight);
  const context = canvas.getContext("2d");
  if (context) {
    context.drawImage(logo, 0, 0);
    context.globalCompositeOperation = "source-in";
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, canvas.width, canvas.height);
  }
  return canvas;
}
