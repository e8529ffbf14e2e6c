// The cape's life on the figure: it grows on from the hem, burns away, plays
// an animated strip, turns into elytra for flying and throws bits of itself.
// The avatar's own frame loop drives every step; nothing here keeps a clock.

import type * as THREE from "three";
import type { PlayerObject, SkinViewer } from "skinview3d";
import type { CapePicture } from "../avatar-types";
import { clamp } from "../actions/math";
import { ELYTRA_LENGTH, elytraPhase, FLAUNT_LENGTH, flauntPhase } from "../actions/routines";
import { capeDissolve, type CapeUniforms } from "./dissolve-shader";
import { canvasHasElytraArt, paintElytraFromCape } from "./elytra-art";
import { CapeParticles, type CapeTexel, sampleCapeFront } from "./particles";
import {
  capeKicks,
  CueMemory,
  type CueEffect,
  DEFAULT_EDGE,
  DISSOLVE_SECONDS,
  elytraLevels,
  erosionRows,
  FALLBACK_ACCENT,
  frameAt,
  swapStep,
} from "./timing";

const OLD_PICTURE_MAX_WIDTH = 512;
const ALL_ROWS: [number, number] = [0, 15];

export interface CapeEffectsSetup {
  three: typeof THREE;
  viewer: SkinViewer;
  player: PlayerObject;
  /** Reduced motion or the still flag. */
  stillMode: boolean;
  /** Reduced motion alone: an animated cape then holds its first frame. */
  reduced: boolean;
  accent: () => string | null;
  /** Adds to the cape's swing speed. */
  kick: (strength: number) => void;
}

interface Playback {
  strip: HTMLImageElement;
  frameHeight: number;
  delays: number[];
  startedAt: number;
  frame: number;
}

export class CapeEffects {
  private readonly three: typeof THREE;
  private readonly viewer: SkinViewer;
  private readonly player: PlayerObject;
  private readonly setup: CapeEffectsSetup;
  private readonly uniforms: CapeUniforms;
  private readonly capeGone = { value: 0 };
  private readonly wingsGone = { value: 1 };
  private readonly particles: CapeParticles;
  private readonly cues = new CueMemory();
  private requests = 0;
  private disposed = false;
  private hasPicture = false;
  private removing = false;
  private playback: Playback | null = null;
  private elytraArt = false;
  private erosionRemainder = 0;
  private texels: CapeTexel[] = [];

  constructor(setup: CapeEffectsSetup) {
    this.setup = setup;
    const { three, viewer, player } = setup;
    this.three = three;
    this.viewer = viewer;
    this.player = player;
    this.uniforms = {
      capeWorn: { value: 0 },
      capeArrived: { value: 1 },
      capeHasOld: { value: 0 },
      capeOld: { value: null },
      capeEdge: { value: new three.Color(DEFAULT_EDGE) },
      capeGoneEdge: { value: new three.Color(DEFAULT_EDGE) },
    };
    capeDissolve(player.cape.cape.material as THREE.Material, this.uniforms, this.capeGone);
    const wingMaterial = (player.elytra.leftWing.children[0] as THREE.Mesh | undefined)?.material;
    if (wingMaterial) capeDissolve(wingMaterial as THREE.Material, this.uniforms, this.wingsGone);
    this.particles = new CapeParticles(three);
    viewer.scene.add(this.particles.mesh);
    this.applyVisibility();
  }

  /** The library's cape texture, which the cape and both wings share. */
  private get capeTexture(): THREE.Texture | null {
    return (this.player.cape.cape.material as THREE.MeshStandardMaterial).map;
  }

  private accentColour(): THREE.Color {
    return new this.three.Color(this.setup.accent() ?? FALLBACK_ACCENT);
  }

  /** [accent, accent, accent 60 % towards white] */
  private accentColours(): THREE.Color[] {
    const accent = this.accentColour();
    return [accent, accent, accent.clone().lerp(new this.three.Color(1, 1, 1), 0.6)];
  }

  private get visible(): boolean {
    return this.hasPicture && !this.removing && this.uniforms.capeWorn.value < 1;
  }

  /** A change of picture or an erosion that is not at rest keeps the figure drawing. */
  busy(): boolean {
    const { capeWorn, capeArrived } = this.uniforms;
    const levelsAtRest = [this.capeGone.value, this.wingsGone.value].every((level) => level === 0 || level === 1);
    return this.removing || capeArrived.value < 1 || (capeWorn.value > 0 && capeWorn.value < 1) || !levelsAtRest || this.particles.alive > 0;
  }

  /** The cape swings with the figure unless it flies on elytra. */
  swings(action: string): boolean {
    return !(action === "fly" && this.hasPicture && this.elytraArt);
  }

  /** The pitch the cape shivers by while a hold-to-delete burns it. */
  shiver(now: number): number {
    const worn = this.uniforms.capeWorn.value;
    if (this.removing || worn <= 0 || worn >= 1) return 0;
    return Math.sin(now * 0.055) * worn * 0.04;
  }

  async setCape(picture: CapePicture | null, open: { studio: boolean; weight: number }, action: string, clock: number): Promise<void> {
    if (this.disposed) return;
    const request = ++this.requests;
    let image: HTMLImageElement | null = null;
    if (picture) {
      image = new Image();
      image.src = picture.src;
      try {
        await image.decode();
      } catch {
        throw new Error("Cape picture could not be read");
      }
    }
    if (this.disposed || request !== this.requests) return;
    const animate = !this.setup.stillMode && (open.studio || open.weight > 0.02);
    const { uniforms } = this;

    if (!picture || !image) {
      if (!animate || !this.visible) {
        this.removeNow();
        return;
      }
      this.dropOld();
      uniforms.capeArrived.value = 1;
      uniforms.capeWorn.value = 0;
      uniforms.capeEdge.value.copy(this.accentColour());
      this.removing = true;
      return;
    }

    if (animate && this.visible) this.keepOld();
    else this.dropOld();
    this.playback = null;
    const animation = picture.animation;
    if (animation) {
      const frame = document.createElement("canvas");
      frame.width = animation.frameWidth;
      frame.height = animation.frameHeight;
      frame.getContext("2d")?.drawImage(image, 0, 0, animation.frameWidth, animation.frameHeight, 0, 0, frame.width, frame.height);
      this.viewer.loadCape(frame, { makeVisible: false });
      this.playback = { strip: image, frameHeight: animation.frameHeight, delays: animation.delays, startedAt: performance.now(), frame: 0 };
      if (animation.frameWidth > 64) this.filterTexture(false);
    } else {
      this.viewer.loadCape(image, { makeVisible: false });
      if (image.naturalWidth > 64) this.filterTexture(true);
    }
    this.hasPicture = true;
    this.removing = false;
    uniforms.capeWorn.value = 0;
    uniforms.capeArrived.value = animate ? 0 : 1;
    if (animate) uniforms.capeEdge.value.copy(this.accentColour());
    this.elytraArt = canvasHasElytraArt(this.viewer.capeCanvas);
    if (!this.elytraArt) this.paintWings();
    this.resetLevels(action, clock);
    if (!this.setup.stillMode) this.setup.kick(capeKicks.setCape);
  }

  /** Wide capes minify smoothly: mipmaps and anisotropy for still pictures, linear for strips. */
  private filterTexture(mipmaps: boolean): void {
    const texture = this.capeTexture;
    if (!texture) return;
    const three = this.three;
    if (mipmaps) {
      texture.generateMipmaps = true;
      texture.minFilter = three.LinearMipmapLinearFilter;
      texture.anisotropy = this.viewer.renderer.capabilities.getMaxAnisotropy();
    } else {
      texture.minFilter = three.LinearFilter;
    }
    texture.needsUpdate = true;
  }

  private paintWings(): void {
    paintElytraFromCape(this.viewer.capeCanvas);
    if (this.capeTexture) this.capeTexture.needsUpdate = true;
  }

  /** The picture on the figure now, kept to show above an arriving one. */
  private keepOld(): void {
    const source = this.viewer.capeCanvas;
    const width = Math.min(source.width, OLD_PICTURE_MAX_WIDTH);
    const height = Math.round((source.height * width) / source.width);
    const copy = document.createElement("canvas");
    copy.width = width;
    copy.height = height;
    copy.getContext("2d")?.drawImage(source, 0, 0, width, height);
    this.dropOld();
    const texture = new this.three.CanvasTexture(copy);
    const filter = width > 64 ? this.three.LinearFilter : this.three.NearestFilter;
    texture.magFilter = filter;
    texture.minFilter = filter;
    texture.colorSpace = this.capeTexture?.colorSpace ?? texture.colorSpace;
    this.uniforms.capeOld.value = texture;
    this.uniforms.capeHasOld.value = 1;
  }

  private dropOld(): void {
    this.uniforms.capeOld.value?.dispose();
    this.uniforms.capeOld.value = null;
    this.uniforms.capeHasOld.value = 0;
  }

  private removeNow(): void {
    this.viewer.resetCape();
    this.hasPicture = false;
    this.removing = false;
    this.playback = null;
    this.elytraArt = false;
    this.uniforms.capeWorn.value = 0;
    this.uniforms.capeArrived.value = 1;
    this.dropOld();
    this.capeGone.value = 0;
    this.wingsGone.value = 1;
    this.applyVisibility();
  }

  private wears(action: string): "cape" | "elytra" {
    return action === "fly" && this.elytraArt ? "elytra" : "cape";
  }

  private resetLevels(action: string, clock: number): void {
    if (action === "elytra") {
      const levels = elytraLevels(elytraPhase(clock, this.setup.stillMode));
      this.capeGone.value = levels.cape;
      this.wingsGone.value = levels.wings;
    } else {
      const elytra = this.wears(action) === "elytra";
      this.capeGone.value = elytra ? 1 : 0;
      this.wingsGone.value = elytra ? 0 : 1;
    }
    this.applyVisibility();
  }

  private applyVisibility(): void {
    this.player.cape.visible = this.hasPicture && this.capeGone.value < 1;
    this.player.elytra.visible = this.hasPicture && this.wingsGone.value < 1;
  }

  private ignoresEffects(): boolean {
    return this.setup.stillMode || this.removing || !this.hasPicture;
  }

  private outward(): THREE.Vector3 {
    const body = this.player.skin.body.getWorldPosition(new this.three.Vector3());
    const cape = this.player.cape.getWorldPosition(new this.three.Vector3());
    const direction = cape.sub(body);
    direction.y = 0;
    return direction.lengthSq() > 0 ? direction.normalize() : direction.set(0, 0, -1);
  }

  private burst(count: number, rows: [number, number], spread: number, colours: THREE.Color[] | null): void {
    if (count <= 0) return;
    this.player.updateWorldMatrix(true, true);
    this.particles.burst(this.texels, { count, rows, spread, colours }, this.player.cape.cape, this.outward());
  }

  private sample(): void {
    this.texels = sampleCapeFront(this.three, this.viewer.capeCanvas);
  }

  erode(share: number): void {
    if (this.ignoresEffects()) return;
    const level = clamp(share, 0, 1);
    const { uniforms } = this;
    if (level > 0 && uniforms.capeWorn.value === 0) {
      this.sample();
      this.erosionRemainder = 0;
      this.dropOld();
      uniforms.capeArrived.value = 1;
      uniforms.capeEdge.value.set(DEFAULT_EDGE);
    }
    if (level > uniforms.capeWorn.value) {
      this.erosionRemainder += (level - uniforms.capeWorn.value) * 70;
      const count = Math.floor(this.erosionRemainder);
      this.erosionRemainder -= count;
      this.burst(count, erosionRows(level), 13, null);
    }
    uniforms.capeWorn.value = level;
  }

  breakApart(): void {
    if (this.ignoresEffects()) return;
    this.sample();
    this.burst(130, ALL_ROWS, 26, null);
    this.uniforms.capeWorn.value = 1;
    this.setup.kick(capeKicks.breakCape);
  }

  celebrate(): void {
    if (this.ignoresEffects()) return;
    this.sample();
    this.burst(48, ALL_ROWS, 15, this.accentColours());
    this.setup.kick(capeKicks.celebrateCape);
  }

  /** A new action shows: cues start afresh and the vanish band takes the accent. */
  actionSwitched(): void {
    this.cues.reset();
    this.uniforms.capeGoneEdge.value.copy(this.accentColour());
  }

  /** Removal and arrival progress. */
  stepChange(dt: number): void {
    const { uniforms } = this;
    if (this.removing) {
      uniforms.capeWorn.value = Math.min(1, uniforms.capeWorn.value + dt / DISSOLVE_SECONDS);
      if (uniforms.capeWorn.value >= 1) this.removeNow();
    } else if (uniforms.capeArrived.value < 1) {
      uniforms.capeArrived.value = Math.min(1, uniforms.capeArrived.value + dt / DISSOLVE_SECONDS);
      if (uniforms.capeArrived.value >= 1) this.dropOld();
    }
  }

  /** Which of cape and wings shows, and the routine's cues; `clock` is the shown action's time. */
  stepSwap(dt: number, action: string, clock: number): void {
    const still = this.setup.stillMode;
    if (action === "elytra") {
      const levels = elytraLevels(elytraPhase(clock, still));
      this.capeGone.value = levels.cape;
      this.wingsGone.value = levels.wings;
    } else {
      const elytra = this.wears(action) === "elytra";
      this.capeGone.value = swapStep(this.capeGone.value, elytra ? 1 : 0, dt, still);
      this.wingsGone.value = swapStep(this.wingsGone.value, elytra ? 0 : 1, dt, still);
    }
    this.applyVisibility();
    if (still || !this.hasPicture) return;
    const routine = action === "elytra" ? ELYTRA_LENGTH : action === "flaunt" ? FLAUNT_LENGTH : 0;
    if (!routine) return;
    const phase = action === "elytra" ? elytraPhase(clock, false) : flauntPhase(clock, false);
    for (const effect of this.cues.due(action, Math.floor(clock / routine), phase)) this.play(effect);
  }

  private play(effect: CueEffect): void {
    if (effect.kind === "edge") this.uniforms.capeGoneEdge.value.copy(this.accentColour());
    else if (effect.kind === "kick") this.setup.kick(effect.strength);
    else if (!effect.onlyVisible || this.player.cape.visible) {
      this.sample();
      this.burst(effect.count, effect.rows, effect.spread, this.accentColours());
    }
  }

  /** Sparkles from a point in the world (the found block). */
  sparkles(count: number, origin: THREE.Vector3): void {
    const colours = [...this.accentColours(), new this.three.Color(1, 0.93, 0.66)];
    this.particles.sparkles(count, origin, colours);
  }

  /** The animated cape's frame (redrawn only when it changes) and the flying bits. */
  stepFrame(dt: number, now: number): void {
    const playback = this.playback;
    if (playback) {
      const frame = this.setup.reduced ? 0 : frameAt(playback.delays, now - playback.startedAt);
      if (frame !== playback.frame) {
        playback.frame = frame;
        const canvas = this.viewer.capeCanvas;
        const context = canvas.getContext("2d");
        if (context) {
          context.clearRect(0, 0, canvas.width, canvas.height);
          const width = playback.strip.naturalWidth;
          context.drawImage(playback.strip, 0, frame * playback.frameHeight, width, playback.frameHeight, 0, 0, canvas.width, canvas.height);
          if (!this.elytraArt) paintElytraFromCape(canvas);
          if (this.capeTexture) this.capeTexture.needsUpdate = true;
        }
      }
    }
    this.particles.step(dt);
  }

  /** What a test or the page may read of the cape's state. */
  state(): { picture: boolean; worn: number; arrived: number; removing: boolean; frame: number | null; particles: number; elytra: boolean } {
    return {
      picture: this.hasPicture,
      worn: this.uniforms.capeWorn.value,
      arrived: this.uniforms.capeArrived.value,
      removing: this.removing,
      frame: this.playback?.frame ?? null,
      particles: this.particles.alive,
      elytra: this.player.elytra.visible,
    };
  }

  dispose(): void {
    this.disposed = true;
    this.dropOld();
    this.viewer.scene.remove(this.particles.mesh);
    this.particles.dispose();
  }
}
