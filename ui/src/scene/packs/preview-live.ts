// The live pack preview: the island, the dressed player and the held item in
// three.js, the heads-up display on its canvases, the frame loop and the input.
// Loaded on demand with three.js and skinview3d.

import * as THREE from "three";
import { PlayerObject } from "skinview3d";
import { inferModelType, loadSkinToCanvas } from "skinview-utils";
import { framePacer } from "../../look/frame-pacer";
import { Armour } from "./armour";
import { PreviewTextures, QuadBatcher, type RenderLayer } from "./batcher";
import { firstPersonSteps, placeItem, Steps, type HeldUse } from "./held-item";
import { drawHud, pictureAlpha } from "./hud";
import type { PackLook, Triple } from "./look-types";
import { blockQuads, FACE_NORMALS, itemQuads } from "./quads";
import type { PackPreview, PreviewProbe, PreviewView } from "./preview-types";
import {
  armorValue,
  BLOCK_MODELS,
  BOW_PULLING,
  buildIsland,
  EYE_HEIGHT,
  FLOATING_ITEMS,
  GRASS_TINT,
  hotbarOf,
  OPAQUE,
  PLAYER_AT,
  PLAYER_TURN,
  renderLayerOf,
  type HotbarEntry,
  type Tier,
} from "./scene-data";

const DEG = Math.PI / 180;
const SWING_MS = 300;
const PLAYER_SCALE = 0.9375 / 16;
const PROBE_POINTS: Record<string, Triple> = {
  bed: [0, 0.3, -2.5],
  defenceTop: [-0.5, 4, -4.5],
  tower: [-5.5, 3.5, 1.5],
  bridgeEnd: [12.5, -0.5, 2.5],
  fire: [11.5, 0.5, 2.5],
  player: [4, 1, 0.5],
  islandLeft: [-7.5, -1, 0],
};

function disposeTree(object: THREE.Object3D): void {
  object.traverse((child) => {
    if (child instanceof THREE.Mesh) child.geometry.dispose();
  });
  object.removeFromParent();
}

class LivePreview implements PackPreview {
  private readonly renderer: THREE.WebGLRenderer;
  private readonly world = new THREE.Scene();
  private readonly handScene = new THREE.Scene();
  private readonly worldCamera = new THREE.PerspectiveCamera(45, 1, 0.05, 300);
  private readonly eyeCamera = new THREE.PerspectiveCamera(70, 1, 0.05, 300);
  private readonly handCamera = new THREE.PerspectiveCamera(70, 1, 0.05, 20);
  private readonly player = new PlayerObject();
  private readonly playerHolder = new THREE.Group();
  private readonly armour: Armour;
  private readonly heldThird = new THREE.Group();
  private readonly heldFirst = new THREE.Group();
  private readonly fireThird = new THREE.Group();
  private readonly fireFirst = new THREE.Group();
  private skinTexture: THREE.Texture | null = null;
  private look: PackLook | null = null;
  private textures: PreviewTextures | null = null;
  private worldMeshes: THREE.Group | null = null;
  private floating: { holder: THREE.Group; at: Triple; phase: number }[] = [];
  private itemMeshes = new Map<string, THREE.Group>();
  private fireMaterials: THREE.Material[] = [];

  private view: PreviewView = "world";
  private tier: Tier = "diamond";
  private hotbar: HotbarEntry[] = hotbarOf("diamond");
  private slot = 0;
  private burning = false;
  private active = false;
  private camera = { yaw: 0.42, pitch: 0.42, distance: 18.5, target: new THREE.Vector3(2.5, 0.4, -1.2) };
  private eye = { yaw: 128, pitch: 12, armYaw: 128, armPitch: 12 };
  private equip = 1;
  private equipped: string = this.hotbar[0].model;
  private swingStart: number | null = null;
  private useStart: number | null = null;
  private heldShown: string | null = null;
  private ticks = 0;
  private startedAt = performance.now();
  private frame = 0;
  private lastFrame: number | null = null;
  private pixelRatio = 1;
  private drag: { x: number; y: number; moved: boolean } | null = null;
  private readonly cleanups: (() => void)[] = [];

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly hud: HTMLCanvasElement,
    private readonly crosshair: HTMLCanvasElement,
  ) {
    this.renderer = new THREE.WebGLRenderer({ canvas, alpha: true, antialias: true, preserveDrawingBuffer: true });
    this.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
    this.renderer.setClearColor(0x000000, 0);
    this.renderer.autoClear = false;

    this.world.add(new THREE.AmbientLight(0xffffff, 1.9));
    const key = new THREE.DirectionalLight(0xffffff, 1.5);
    key.position.set(0.2, 1, 0.7);
    const fill = new THREE.DirectionalLight(0xffffff, 0.8);
    fill.position.set(-0.2, 1, -0.7);
    this.world.add(key, fill);

    this.player.backEquipment = null;
    this.player.cape.visible = false;
    this.player.elytra.visible = false;
    this.player.ears.visible = false;
    this.player.scale.setScalar(PLAYER_SCALE);
    this.player.position.y = 16 * PLAYER_SCALE;  // the figure's feet lie 16 units below its origin
    this.playerHolder.add(this.player);
    this.playerHolder.position.set(...PLAYER_AT);
    this.playerHolder.rotation.y = PLAYER_TURN;
    this.world.add(this.playerHolder);
    this.armour = new Armour(this.player);
    this.player.skin.rightArm.add(this.heldThird);
    this.heldThird.matrixAutoUpdate = false;
    this.heldFirst.matrixAutoUpdate = false;
    this.handScene.add(this.heldFirst);
    this.handScene.add(new THREE.AmbientLight(0xffffff, 1));
    this.fireThird.position.set(...PLAYER_AT);
    this.world.add(this.fireThird);
    this.handScene.add(this.fireFirst);
    this.listen();
    this.resize();
  }

  // ---- the look

  show(look: PackLook): void {
    this.clearLook();
    this.look = look;
    this.textures = new PreviewTextures(look);
    this.buildWorld(look);
    for (const item of FLOATING_ITEMS) {
      const holder = new THREE.Group();
      const mesh = this.itemMesh(item.model);
      if (mesh) {
        const inner = mesh.clone();
        inner.matrixAutoUpdate = false;
        const model = look.models[item.model];
        if (model) inner.matrix.copy(placeItem(new Steps(), model, "ground").matrix);
        holder.add(inner);
      }
      this.world.add(holder);
      this.floating.push({ holder, at: item.at, phase: item.phase });
    }
    this.buildFire();
    this.armour.dress(look, this.tier);
    this.heldShown = null;
    this.drawDisplay();
    if (!this.active) this.render();
  }

  private clearLook(): void {
    if (this.worldMeshes) disposeTree(this.worldMeshes);
    this.worldMeshes = null;
    for (const { holder } of this.floating) holder.removeFromParent();
    this.floating = [];
    for (const mesh of this.itemMeshes.values()) disposeTree(mesh);
    this.itemMeshes.clear();
    this.heldThird.clear();
    this.heldFirst.clear();
    for (const group of [this.fireThird, this.fireFirst]) {
      for (const child of [...group.children]) disposeTree(child);
    }
    for (const material of this.fireMaterials) material.dispose();
    this.fireMaterials = [];
    this.textures?.dispose();
    this.textures = null;
  }

  private buildWorld(look: PackLook): void {
    const blocks = buildIsland();
    const batcher = new QuadBatcher();
    const quadsOf = new Map<string, ReturnType<typeof blockQuads>>();
    for (const block of blocks.values()) {
      const name = BLOCK_MODELS[block.kind];
      const model = look.models[name];
      if (!model) continue;
      const key = `${name}@${block.turn}`;
      let quads = quadsOf.get(key);
      if (!quads) {
        quads = blockQuads(model, block.turn);
        quadsOf.set(key, quads);
      }
      for (const quad of quads) {
        if (quad.cullface) {
          const [dx, dy, dz] = FACE_NORMALS[quad.cullface];
          const next = blocks.get(`${block.at[0] + dx},${block.at[1] + dy},${block.at[2] + dz}`);
          if (next && (OPAQUE.has(next.kind) || (next.kind === "glass" && block.kind === "glass"))) continue;
        }
        const tint = block.kind === "grass" && quad.tintindex === 0 ? GRASS_TINT : undefined;
        batcher.add(quad, block.at, renderLayerOf(block.kind), tint);
      }
    }
    this.worldMeshes = batcher.build(this.textures!);
    this.world.add(this.worldMeshes);
  }

  /** The model's mesh in its own 0-1 block space, built once per look. */
  private itemMesh(name: string): THREE.Group | null {
    const known = this.itemMeshes.get(name);
    if (known) return known;
    const look = this.look;
    const model = look?.models[name];
    if (!look || !model || !this.textures) return null;
    const batcher = new QuadBatcher();
    const layer: RenderLayer = "cutout";
    if (model.generated) {
      (["layer0", "layer1"] as const).forEach((variable, index) => {
        const picture = model.textures[variable];
        const sprite = picture ? look.sprites[picture] : undefined;
        if (!picture || !sprite) return;
        const alpha = pictureAlpha(sprite);
        const solidity = { width: sprite.width, height: sprite.height, solid: (x: number, y: number) => alpha(x, y) > 0 };
        for (const quad of itemQuads(picture, solidity, index as 0 | 1)) batcher.add(quad, [0, 0, 0], layer);
      });
    } else {
      for (const quad of blockQuads(model)) batcher.add(quad, [0, 0, 0], layer);
    }
    const mesh = batcher.build(this.textures);
    this.itemMeshes.set(name, mesh);
    return mesh;
  }

  private fireQuad(picture: string, mirrored: boolean): THREE.Mesh | null {
    const texture = this.textures?.texture(picture);
    if (!texture) return null;
    const material = new THREE.MeshBasicMaterial({
      map: texture,
      transparent: true,
      opacity: 0.9,
      alphaTest: 0.1,
      side: THREE.DoubleSide,
      depthTest: false,
      depthWrite: false,
    });
    this.fireMaterials.push(material);
    const geometry = new THREE.PlaneGeometry(1, 1);
    if (mirrored) {
      const uv = geometry.getAttribute("uv") as THREE.BufferAttribute;
      for (let i = 0; i < uv.count; i += 1) uv.setX(i, 1 - uv.getX(i));
    }
    // Picture rows run downwards: flip v for the unflipped texture.
    const uv = geometry.getAttribute("uv") as THREE.BufferAttribute;
    for (let i = 0; i < uv.count; i += 1) uv.setY(i, 1 - uv.getY(i));
    const mesh = new THREE.Mesh(geometry, material);
    mesh.renderOrder = 10;
    return mesh;
  }

  private buildFire(): void {
    for (const [x, turn] of [[0.24, -10], [-0.24, 10]]) {
      const quad = this.fireQuad("blocks/fire_layer_1", true);
      if (!quad) continue;
      quad.position.set(x, -0.3, -0.5);
      quad.rotation.y = turn * DEG;
      this.fireFirst.add(quad);
    }
    const stack = new THREE.Group();
    stack.scale.setScalar(0.84);
    let half = 0.5;
    let base = 0;
    let depth = 0;
    let height = 1.8 / 0.84;
    let index = 0;
    while (height > 0) {
      const quad = this.fireQuad(index % 2 === 0 ? "blocks/fire_layer_0" : "blocks/fire_layer_1", index % 4 < 2);
      if (quad) {
        quad.scale.set(half * 2, 1.4, 1);
        quad.position.set(0, base + 0.7, depth);
        stack.add(quad);
      }
      height -= 0.45;
      base += 0.45;
      half *= 0.9;
      depth -= 0.03;
      index += 1;
    }
    stack.position.z = 0.3;
    const facing = new THREE.Group();
    facing.add(stack);
    this.fireThird.add(facing);
  }

  async setSkin(picture: string, slim?: boolean): Promise<void> {
    const image = new Image();
    image.src = picture;
    await image.decode();
    const canvas = document.createElement("canvas");
    loadSkinToCanvas(canvas, image);
    this.skinTexture?.dispose();
    const texture = new THREE.CanvasTexture(canvas);
    texture.magFilter = THREE.NearestFilter;
    texture.minFilter = THREE.NearestFilter;
    texture.colorSpace = THREE.NoColorSpace;
    this.skinTexture = texture;
    this.player.skin.map = texture;
    this.player.skin.modelType = slim === undefined ? inferModelType(canvas) : slim ? "slim" : "default";
    if (!this.active) this.render();
  }

  // ---- settings

  setView(view: PreviewView): void {
    this.view = view;
    this.stopUsing();
    this.drawDisplay();
    if (!this.active) this.render();
  }

  setTier(tier: Tier): void {
    this.tier = tier;
    this.hotbar = hotbarOf(tier);
    if (this.look) this.armour.dress(this.look, tier);
    this.drawDisplay();
    if (!this.active) this.render();
  }

  setSlot(slot: number): void {
    if (!Number.isInteger(slot) || slot < 0 || slot > 8 || slot === this.slot) return;
    this.slot = slot;
    this.stopUsing();
    this.drawDisplay();
  }

  setBurning(on: boolean): void {
    this.burning = on;
    if (!this.active) this.render();
  }

  setActive(on: boolean): void {
    if (on === this.active) return;
    this.active = on;
    if (on) {
      this.lastFrame = null;
      this.frame = requestAnimationFrame(this.loop);
    } else {
      cancelAnimationFrame(this.frame);
      this.drag = null;
      this.stopUsing();
    }
  }

  resize(): void {
    const width = Math.max(1, this.canvas.clientWidth);
    const height = Math.max(1, this.canvas.clientHeight);
    this.pixelRatio = Math.min(window.devicePixelRatio || 1, 2);
    this.renderer.setPixelRatio(this.pixelRatio);
    this.renderer.setSize(width, height, false);
    for (const canvas of [this.hud, this.crosshair]) {
      canvas.width = Math.round(width * this.pixelRatio);
      canvas.height = Math.round(height * this.pixelRatio);
    }
    for (const camera of [this.worldCamera, this.eyeCamera, this.handCamera]) {
      camera.aspect = width / height;
      camera.updateProjectionMatrix();
    }
    this.drawDisplay();
    if (!this.active) this.render();
  }

  // ---- the frame

  private readonly loop = (now: number) => {
    this.frame = requestAnimationFrame(this.loop);
    if (!framePacer.due(0, now, this.lastFrame)) return;
    const ticks = this.lastFrame === null ? 1 : Math.min(0.25, (now - this.lastFrame) / 1000) / 0.05;
    this.lastFrame = now;
    this.step(ticks, now);
    this.render();
  };

  private selected(): HotbarEntry {
    return this.hotbar[this.slot];
  }

  private stopUsing(): void {
    this.useStart = null;
  }

  private currentUse(now: number): HeldUse {
    const entry = this.selected();
    if (this.useStart === null || entry.model !== this.equipped || !entry.use) return null;
    const ticks = ((now - this.useStart) / 1000) * 20;
    if (entry.use === "block") return { kind: "block" };
    if (entry.use === "bow") return { kind: "bow", ticks };
    return { kind: "eat", ticks: ticks % 32 };
  }

  private heldModel(use: HeldUse): string {
    if (use?.kind === "bow") {
      if (use.ticks >= 18) return BOW_PULLING[2];
      if (use.ticks > 13) return BOW_PULLING[1];
      if (use.ticks > 0) return BOW_PULLING[0];
    }
    return this.equipped;
  }

  private step(ticks: number, now: number): void {
    this.ticks += ticks;
    this.textures?.tick(now - this.startedAt);
    const wanted = this.selected().model;
    const target = this.equipped === wanted ? 1 : 0;
    this.equip += Math.max(-0.4 * ticks, Math.min(0.4 * ticks, target - this.equip));
    if (this.equip < 0.1 && this.equipped !== wanted) this.equipped = wanted;
    const share = 1 - 0.5 ** ticks;
    this.eye.armYaw += (this.eye.yaw - this.eye.armYaw) * share;
    this.eye.armPitch += (this.eye.pitch - this.eye.armPitch) * share;
    this.pose(now);
  }

  private swingProgress(now: number): number {
    if (this.swingStart === null) return 0;
    const s = (now - this.swingStart) / SWING_MS;
    if (s >= 1) {
      this.swingStart = null;
      return 0;
    }
    return s;
  }

  private pose(now: number): void {
    const t = this.ticks;
    const use = this.currentUse(now);
    const swing = this.swingProgress(now);
    const name = this.heldModel(use);
    const model = this.look?.models[name];
    let [rx, ry, rz, lx, ly, lz, by] = [0, 0, 0, 0, 0, 0, 0];
    if (model) rx = rx * 0.5 - Math.PI / 10;
    if (use?.kind === "block") {
      rx = rx * 0.5 - 0.9424779;
      ry = -0.5235988;
    }
    if (swing > 0) {
      by = Math.sin(Math.sqrt(swing) * Math.PI * 2) * 0.2;
      ry += by;
      ly += by;
      lx += by;
      const q = 1 - (1 - swing) ** 4;
      rx -= Math.sin(q * Math.PI) * 1.2 + Math.sin(swing * Math.PI) * 0.7 * 0.75;
      ry += by * 2;
      rz += Math.sin(swing * Math.PI) * -0.4;
    }
    rz += Math.cos(0.09 * t) * 0.05 + 0.05;
    lz -= Math.cos(0.09 * t) * 0.05 + 0.05;
    rx += Math.sin(0.067 * t) * 0.05;
    lx -= Math.sin(0.067 * t) * 0.05;
    if (use?.kind === "bow") {
      ry = -0.1;
      ly = 0.5;
      rx = lx = -Math.PI / 2;
    }
    const skin = this.player.skin;
    skin.body.rotation.set(0, -by, 0);
    skin.rightArm.rotation.set(rx, -ry, -rz);
    skin.rightArm.position.set(-5 * Math.cos(by), -2, -5 * Math.sin(by));
    skin.leftArm.rotation.set(lx, -ly, -lz);
    skin.leftArm.position.set(5 * Math.cos(by), -2, 5 * Math.sin(by));

    if (name !== this.heldShown) {
      this.heldThird.clear();
      this.heldFirst.clear();
      const mesh = this.itemMesh(name);
      if (mesh) {
        this.heldThird.add(mesh.clone());
        this.heldFirst.add(mesh.clone());
      }
      this.heldShown = mesh ? name : null;
    }
    if (model) {
      const third = new Steps().scale(16, -16, -16).translate(-0.0625, 0.4375, 0.0625);
      this.heldThird.matrix.copy(placeItem(third, model, "thirdperson").matrix);
      const first = firstPersonSteps(new Steps(), this.eye, use, swing, this.equip);
      this.heldFirst.matrix.copy(placeItem(first, model, "firstperson").matrix);
      this.heldThird.matrixWorldNeedsUpdate = true;
      this.heldFirst.matrixWorldNeedsUpdate = true;
    }
    for (const item of this.floating) {
      item.holder.position.set(item.at[0], item.at[1] + Math.sin(t / 10 + item.phase) * 0.1 + 0.1 + 0.25, item.at[2]);
      item.holder.rotation.y = t / 20 + item.phase;
    }
  }

  private placeCameras(): void {
    const { yaw, pitch, distance, target } = this.camera;
    this.worldCamera.position.set(
      target.x + Math.sin(yaw) * Math.cos(pitch) * distance,
      target.y + Math.sin(pitch) * distance,
      target.z + Math.cos(yaw) * Math.cos(pitch) * distance,
    );
    this.worldCamera.lookAt(target);
    this.eyeCamera.position.set(PLAYER_AT[0], EYE_HEIGHT, PLAYER_AT[2]);
    this.eyeCamera.rotation.set(-this.eye.pitch * DEG, (180 - this.eye.yaw) * DEG, 0, "YXZ");
    this.eyeCamera.updateMatrixWorld();
    this.worldCamera.updateMatrixWorld();
  }

  private render(): void {
    this.placeCameras();
    const world = this.view === "world";
    this.playerHolder.visible = world;
    this.fireThird.visible = world && this.burning;
    this.fireFirst.visible = !world && this.burning;
    for (const item of this.floating) item.holder.visible = world;
    if (world) this.fireThird.children[0]?.quaternion.copy(this.worldCamera.quaternion);
    this.renderer.clear();
    if (world) {
      this.renderer.render(this.world, this.worldCamera);
    } else {
      this.renderer.render(this.world, this.eyeCamera);
      this.renderer.clearDepth();
      this.renderer.render(this.handScene, this.handCamera);
    }
  }

  private drawDisplay(): void {
    if (!this.look) {
      for (const canvas of [this.hud, this.crosshair]) canvas.getContext("2d")?.clearRect(0, 0, canvas.width, canvas.height);
      return;
    }
    drawHud(
      this.hud,
      this.crosshair,
      this.look,
      {
        slot: this.slot,
        items: this.hotbar,
        health: 17,
        food: 20,
        armor: armorValue(this.tier),
        xp: 0.45,
        level: 7,
        crosshair: this.view === "hand",
      },
      this.pixelRatio,
    );
    this.hud.style.visibility = this.view === "hand" ? "visible" : "hidden";
    this.crosshair.style.visibility = this.view === "hand" ? "visible" : "hidden";
  }

  // ---- input

  private listen(): void {
    const on = <K extends keyof WindowEventMap>(
      target: Window | HTMLElement,
      name: K,
      handler: (event: WindowEventMap[K]) => void,
      options?: AddEventListenerOptions,
    ) => {
      target.addEventListener(name, handler as EventListener, options);
      this.cleanups.push(() => target.removeEventListener(name, handler as EventListener, options));
    };
    on(this.canvas, "pointerdown", (event) => {
      if (event.button === 0) {
        this.canvas.focus({ preventScroll: true });
        this.drag = { x: event.clientX, y: event.clientY, moved: false };
      } else if (event.button === 2 && this.selected().use) {
        this.useStart = performance.now();
      }
    });
    on(window, "pointermove", (event) => {
      const drag = this.drag;
      if (!drag) return;
      const dx = event.clientX - drag.x;
      const dy = event.clientY - drag.y;
      if (!drag.moved && Math.hypot(dx, dy) < 4) return;
      drag.moved = true;
      drag.x = event.clientX;
      drag.y = event.clientY;
      if (this.view === "world") {
        this.camera.yaw -= 0.008 * dx;
        this.camera.pitch = Math.min(1.35, Math.max(0.05, this.camera.pitch + 0.006 * dy));
      } else {
        this.eye.yaw += 0.25 * dx;
        this.eye.pitch = Math.min(89, Math.max(-89, this.eye.pitch + 0.25 * dy));
      }
      if (!this.active) this.render();
    });
    on(window, "pointerup", (event) => {
      if (event.button === 0 && this.drag) {
        const dragged = this.drag.moved;
        this.drag = null;
        if (!dragged && this.useStart === null) this.swing();
      } else if (event.button === 2) {
        this.stopUsing();
      }
    });
    on(
      this.canvas,
      "wheel",
      (event) => {
        event.preventDefault();
        const down = event.deltaY > 0;
        if (this.view === "hand") this.setSlot((this.slot + (down ? 1 : 8)) % 9);
        else this.camera.distance = Math.min(34, Math.max(8, this.camera.distance * (down ? 1.08 : 0.93)));
      },
      { passive: false },
    );
    on(this.canvas, "keydown", (event) => {
      if (event.key >= "1" && event.key <= "9") this.setSlot(Number(event.key) - 1);
    });
    on(this.canvas, "contextmenu", (event) => event.preventDefault());
    if (this.canvas.tabIndex < 0) this.canvas.tabIndex = 0;
  }

  private swing(): void {
    const now = performance.now();
    if (this.swingStart !== null && (now - this.swingStart) / SWING_MS < 0.5) return;
    this.swingStart = now;
  }

  // ---- inspection

  probe(): PreviewProbe {
    const now = performance.now();
    this.pose(now);
    this.render();
    const gl = this.renderer.getContext();
    const width = gl.drawingBufferWidth;
    const height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let samples = 0;
    let drawn = 0;
    for (let i = 0; i < width * height; i += 16) {
      samples += 1;
      if (pixels[i * 4 + 3] !== 0) drawn += 1;
    }
    const camera = this.view === "world" ? this.worldCamera : this.eyeCamera;
    const project = (point: THREE.Vector3, through: THREE.Camera): [number, number] | null => {
      const seen = point.clone().applyMatrix4(through.matrixWorldInverse);
      if (seen.z >= 0) return null;
      const at = point.clone().project(through);
      return [Math.round(at.x * 1000) / 1000, Math.round(at.y * 1000) / 1000];
    };
    const points: Record<string, [number, number] | null> = {};
    for (const [name, point] of Object.entries(PROBE_POINTS)) points[name] = project(new THREE.Vector3(...point), camera);
    if (this.heldShown) {
      const holder = this.view === "world" ? this.heldThird : this.heldFirst;
      const through = this.view === "world" ? this.worldCamera : this.handCamera;
      holder.updateWorldMatrix(true, false);
      points.itemTip = project(new THREE.Vector3(15.5 / 16, 15.5 / 16, 0.5).applyMatrix4(holder.matrixWorld), through);
      points.itemHandle = project(new THREE.Vector3(0.5 / 16, 0.5 / 16, 0.5).applyMatrix4(holder.matrixWorld), through);
    }
    let meshes = 0;
    this.worldMeshes?.traverse((child) => {
      if (child instanceof THREE.Mesh) meshes += 1;
    });
    return {
      view: this.view,
      meshes,
      held: this.heldShown,
      drawn: Math.round((drawn / Math.max(1, samples)) * 1000) / 1000,
      missing: Object.entries(this.look?.sprites ?? {})
        .filter(([, sprite]) => sprite.missing)
        .map(([name]) => name),
      models: Object.keys(this.look?.models ?? {}).length,
      points,
    };
  }

  dispose(): void {
    this.setActive(false);
    for (const cleanup of this.cleanups) cleanup();
    this.cleanups.length = 0;
    delete (this.canvas as unknown as Record<string, unknown>).__preview;
    this.clearLook();
    this.armour.dispose();
    this.skinTexture?.dispose();
    this.renderer.dispose();
  }
}

export function buildPackPreview(canvas: HTMLCanvasElement, hud: HTMLCanvasElement, crosshair: HTMLCanvasElement): PackPreview {
  const preview = new LivePreview(canvas, hud, crosshair);
  Object.defineProperty(canvas, "__preview", { value: preview, enumerable: false, configurable: true });
  return preview;
}
