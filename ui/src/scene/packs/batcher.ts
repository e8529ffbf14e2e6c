// Quads into few meshes: one indexed mesh per render layer and picture, and
// the textures and materials of one look. Loaded with three.js, on demand.

import * as THREE from "three";
import { spriteFrameAt } from "./look-loader";
import type { FaceQuad, PackLook, Sprite, Triple } from "./look-types";

export type RenderLayer = "solid" | "cutout" | "translucent";
const LAYER_ORDER: readonly RenderLayer[] = ["solid", "cutout", "translucent"];

interface Group {
  layer: RenderLayer;
  texture: string;
  positions: number[];
  uvs: number[];
  colors: number[];
  indices: number[];
}

export class QuadBatcher {
  private groups = new Map<string, Group>();

  add(quad: FaceQuad, offset: Triple, layer: RenderLayer, tint?: Triple): void {
    if (!quad.texture) return;
    const key = `${layer}|${quad.texture}`;
    let group = this.groups.get(key);
    if (!group) {
      group = { layer, texture: quad.texture, positions: [], uvs: [], colors: [], indices: [] };
      this.groups.set(key, group);
    }
    const first = group.positions.length / 3;
    const [tr, tg, tb] = tint ?? [1, 1, 1];
    for (let i = 0; i < 4; i += 1) {
      const corner = quad.corners[i];
      group.positions.push(corner[0] + offset[0], corner[1] + offset[1], corner[2] + offset[2]);
      group.uvs.push(quad.uvs[i][0], quad.uvs[i][1]);
      group.colors.push(quad.shade * tr, quad.shade * tg, quad.shade * tb);
    }
    group.indices.push(first, first + 1, first + 2, first, first + 2, first + 3);
  }

  empty(): boolean {
    return this.groups.size === 0;
  }

  /** One mesh per group, solid first, then cutout, then translucent. */
  build(textures: PreviewTextures): THREE.Group {
    const holder = new THREE.Group();
    const groups = [...this.groups.values()].sort((a, b) => LAYER_ORDER.indexOf(a.layer) - LAYER_ORDER.indexOf(b.layer));
    for (const group of groups) {
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute("position", new THREE.Float32BufferAttribute(group.positions, 3));
      geometry.setAttribute("uv", new THREE.Float32BufferAttribute(group.uvs, 2));
      geometry.setAttribute("color", new THREE.Float32BufferAttribute(group.colors, 3));
      geometry.setIndex(group.indices);
      const mesh = new THREE.Mesh(geometry, textures.material(group.texture, group.layer));
      mesh.renderOrder = LAYER_ORDER.indexOf(group.layer);
      holder.add(mesh);
    }
    return holder;
  }
}

/** Nearest-pixel sampling, no mipmaps, no flip, no colour-space conversion. */
export function pixelTexture(texture: THREE.Texture): THREE.Texture {
  texture.magFilter = THREE.NearestFilter;
  texture.minFilter = THREE.NearestFilter;
  texture.generateMipmaps = false;
  texture.flipY = false;
  texture.colorSpace = THREE.NoColorSpace;
  texture.needsUpdate = true;
  return texture;
}

interface Animated {
  sprite: Sprite;
  canvas: HTMLCanvasElement;
  texture: THREE.CanvasTexture;
  drawn: number;
}

function drawFrame(animated: Animated, frame: number): void {
  const { sprite, canvas } = animated;
  const context = canvas.getContext("2d");
  if (!context) return;
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.drawImage(sprite.image, 0, frame * sprite.height, sprite.width, sprite.height, 0, 0, sprite.width, sprite.height);
  animated.drawn = frame;
  animated.texture.needsUpdate = true;
}

export class PreviewTextures {
  private textures = new Map<string, THREE.Texture>();
  private materials = new Map<string, THREE.Material>();
  private animated: Animated[] = [];

  constructor(private readonly look: PackLook) {}

  texture(name: string): THREE.Texture | null {
    const known = this.textures.get(name);
    if (known) return known;
    const sprite = this.look.sprites[name];
    if (!sprite) return null;
    let texture: THREE.Texture;
    if (sprite.frames.length > 1 || sprite.height !== sprite.image.height) {
      const canvas = document.createElement("canvas");
      canvas.width = sprite.width;
      canvas.height = sprite.height;
      const animated: Animated = { sprite, canvas, texture: new THREE.CanvasTexture(canvas), drawn: -1 };
      drawFrame(animated, sprite.frames[0].index);
      this.animated.push(animated);
      texture = animated.texture;
    } else {
      texture = new THREE.Texture(sprite.image as HTMLImageElement);
    }
    pixelTexture(texture);
    this.textures.set(name, texture);
    return texture;
  }

  material(name: string, layer: RenderLayer): THREE.Material {
    const key = `${layer}|${name}`;
    const known = this.materials.get(key);
    if (known) return known;
    const material = new THREE.MeshBasicMaterial({
      map: this.texture(name),
      vertexColors: true,
      side: THREE.FrontSide,
      transparent: layer === "translucent",
      depthWrite: layer !== "translucent",
      alphaTest: layer === "cutout" ? 0.1 : 0,
    });
    this.materials.set(key, material);
    return material;
  }

  /** Redraws the animated pictures whose frame changed. */
  tick(timeMs: number): void {
    for (const animated of this.animated) {
      const frame = spriteFrameAt(animated.sprite, timeMs);
      if (frame !== animated.drawn) drawFrame(animated, frame);
    }
  }

  dispose(): void {
    for (const texture of this.textures.values()) texture.dispose();
    for (const material of this.materials.values()) material.dispose();
    this.textures.clear();
    this.materials.clear();
    this.animated = [];
  }
}
