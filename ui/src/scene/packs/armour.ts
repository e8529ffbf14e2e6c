// The player's armour: boxes on the figure's body parts with the game's box
// unwrap of a 64 x 32 armour picture, and the leather tint.

import * as THREE from "three";
import type { PlayerObject } from "skinview3d";
import { pixelTexture } from "./batcher";
import type { PackLook, Sprite, Triple } from "./look-types";
import { armorMaterial, type Tier } from "./scene-data";

type Part = "head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg";
type Slot = "chest" | "leggings" | "boots";

interface ArmourBox {
  part: Part;
  size: Triple;
  offset: Triple;
  uv: [number, number];
  box: Triple;
  slot: Slot;
  mirrored?: boolean;
}

const BOXES: readonly ArmourBox[] = [
  { part: "head", size: [10, 10, 10], offset: [0, 4, 0], uv: [0, 0], box: [8, 8, 8], slot: "chest" },
  { part: "head", size: [11, 11, 11], offset: [0, 4, 0], uv: [32, 0], box: [8, 8, 8], slot: "chest" },
  { part: "body", size: [10, 14, 6], offset: [0, 0, 0], uv: [16, 16], box: [8, 12, 4], slot: "chest" },
  { part: "rightArm", size: [6, 14, 6], offset: [-1, -4, 0], uv: [40, 16], box: [4, 12, 4], slot: "chest" },
  { part: "leftArm", size: [6, 14, 6], offset: [1, -4, 0], uv: [40, 16], box: [4, 12, 4], slot: "chest", mirrored: true },
  { part: "body", size: [9, 13, 5], offset: [0, 0, 0], uv: [16, 16], box: [8, 12, 4], slot: "leggings" },
  { part: "rightLeg", size: [5, 13, 5], offset: [0, -6, 0], uv: [0, 16], box: [4, 12, 4], slot: "leggings" },
  { part: "leftLeg", size: [5, 13, 5], offset: [0, -6, 0], uv: [0, 16], box: [4, 12, 4], slot: "leggings", mirrored: true },
  { part: "rightLeg", size: [6, 14, 6], offset: [0, -6, 0], uv: [0, 16], box: [4, 12, 4], slot: "boots" },
  { part: "leftLeg", size: [6, 14, 6], offset: [0, -6, 0], uv: [0, 16], box: [4, 12, 4], slot: "boots", mirrored: true },
];

type Rect = [number, number, number, number];

/** The picture rectangles of the box's six faces in three.js order: +x, -x, +y, -y, +z, -z. */
export function boxFaceRects(u: number, v: number, w: number, h: number, d: number, mirrored: boolean): Rect[] {
  const top: Rect = [u + d, v, w, d];
  const bottom: Rect = [u + d + w, v, w, d];
  const right: Rect = [u, v + d, d, h];
  const front: Rect = [u + d, v + d, w, h];
  const left: Rect = [u + d + w, v + d, d, h];
  const back: Rect = [u + 2 * d + w, v + d, w, h];
  return mirrored ? [right, left, top, bottom, front, back] : [left, right, top, bottom, front, back];
}

function boxGeometry(box: ArmourBox): THREE.BoxGeometry {
  const geometry = new THREE.BoxGeometry(...box.size);
  const uv = geometry.getAttribute("uv") as THREE.BufferAttribute;
  const rects = boxFaceRects(box.uv[0], box.uv[1], box.box[0], box.box[1], box.box[2], box.mirrored === true);
  rects.forEach(([x, y, w, h], face) => {
    let [x0, x1] = [x / 64, (x + w) / 64];
    let [y0, y1] = [y / 32, (y + h) / 32];
    if (box.mirrored) [x0, x1] = [x1, x0];
    if (face === 3) [y0, y1] = [y1, y0];  // the bottom is seen upside down
    const at = face * 4;
    uv.setXY(at, x0, y0);
    uv.setXY(at + 1, x1, y0);
    uv.setXY(at + 2, x0, y1);
    uv.setXY(at + 3, x1, y1);
  });
  uv.needsUpdate = true;
  return geometry;
}

/** The picture multiplied by #993333 and cut to its own alpha, with the overlay on top. */
function tinted(base: Sprite, overlay: Sprite | undefined): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = base.image.width;
  canvas.height = base.image.height;
  const context = canvas.getContext("2d");
  if (context) {
    context.drawImage(base.image, 0, 0);
    context.globalCompositeOperation = "multiply";
    context.fillStyle = "#993333";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.globalCompositeOperation = "destination-in";
    context.drawImage(base.image, 0, 0);
    context.globalCompositeOperation = "source-over";
    if (overlay && !overlay.missing) context.drawImage(overlay.image, 0, 0, canvas.width, canvas.height);
  }
  return canvas;
}

export class Armour {
  private readonly materials: Record<Slot, THREE.MeshStandardMaterial>;
  private readonly meshes: THREE.Mesh[] = [];
  private textures: THREE.Texture[] = [];

  constructor(player: PlayerObject) {
    const material = () =>
      new THREE.MeshStandardMaterial({ roughness: 1, metalness: 0, alphaTest: 0.1, side: THREE.FrontSide, visible: false });
    this.materials = { chest: material(), leggings: material(), boots: material() };
    for (const box of BOXES) {
      const mesh = new THREE.Mesh(boxGeometry(box), this.materials[box.slot]);
      mesh.position.set(...box.offset);
      player.skin[box.part].add(mesh);
      this.meshes.push(mesh);
    }
  }

  private picture(look: PackLook, name: string, leather: boolean): THREE.Texture | null {
    const sprite = look.sprites[`models/armor/${name}`];
    if (!sprite) return null;
    const source = leather ? tinted(sprite, look.sprites[`models/armor/${name}_overlay`]) : sprite.image;
    const texture = pixelTexture(new THREE.Texture(source as HTMLImageElement));
    this.textures.push(texture);
    return texture;
  }

  dress(look: PackLook | null, tier: Tier): void {
    for (const texture of this.textures) texture.dispose();
    this.textures = [];
    const material = armorMaterial(tier);
    const leather = material === "leather";
    const maps: Record<Slot, THREE.Texture | null> = look
      ? {
          chest: this.picture(look, "leather_layer_1", true),
          leggings: this.picture(look, `${material}_layer_2`, leather),
          boots: this.picture(look, `${material}_layer_1`, leather),
        }
      : { chest: null, leggings: null, boots: null };
    for (const slot of ["chest", "leggings", "boots"] as Slot[]) {
      this.materials[slot].map = maps[slot];
      this.materials[slot].visible = maps[slot] !== null;
      this.materials[slot].needsUpdate = true;
    }
  }

  dispose(): void {
    for (const texture of this.textures) texture.dispose();
    for (const mesh of this.meshes) {
      mesh.removeFromParent();
      mesh.geometry.dispose();
    }
    for (const material of Object.values(this.materials)) material.dispose();
  }
}
