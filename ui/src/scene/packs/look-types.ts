// The records of a pack's look: the models and pictures the preview draws,
// taken from the pack and, for what it leaves out, from the game's own files.

export type FaceName = "down" | "up" | "north" | "south" | "west" | "east";
export const FACE_NAMES: readonly FaceName[] = ["down", "up", "north", "south", "west", "east"];

export type Triple = [number, number, number];

export interface ModelFace {
  texture: string | null;
  uv?: [number, number, number, number];
  rotation: 0 | 90 | 180 | 270;
  cullface?: FaceName;
  tintindex?: number;
}

export interface ElementRotation {
  origin: Triple;
  axis: "x" | "y" | "z";
  angle: number;
  rescale: boolean;
}

export interface ModelElement {
  from: Triple;
  to: Triple;
  rotation?: ElementRotation;
  shade: boolean;
  faces: Partial<Record<FaceName, ModelFace>>;
}

export interface DisplayTransform {
  rotation: Triple;
  /** In blocks. */
  translation: Triple;
  scale: Triple;
}

export interface ResolvedModel {
  generated: boolean;
  textures: Record<string, string>;
  elements: ModelElement[];
  display: Record<string, DisplayTransform>;
  fromPack: boolean;
}

export interface SpriteFrame {
  index: number;
  /** Game ticks of 50 ms. */
  time: number;
}

/** What a picture can be drawn from: an image, a bitmap or a canvas. */
export type PictureSource = CanvasImageSource & { width: number; height: number };

export interface Sprite {
  image: PictureSource;
  width: number;
  /** Of one frame. */
  height: number;
  frames: SpriteFrame[];
  fromPack: boolean;
  missing: boolean;
}

export interface PackLook {
  game: boolean;
  models: Record<string, ResolvedModel>;
  sprites: Record<string, Sprite>;
  changed: number;
  shown: number;
}

export interface FaceQuad {
  texture: string | null;
  /** Four corners in blocks. */
  corners: [Triple, Triple, Triple, Triple];
  /** Four picture positions from 0 to 1. */
  uvs: [[number, number], [number, number], [number, number], [number, number]];
  shade: number;
  tintindex?: number;
  cullface?: FaceName;
}

/** One answered file of `pack_files`. */
export interface FetchedFile {
  path: string;
  data: string;
  fromPack: boolean;
}
export type PackFetcher = (paths: string[]) => Promise<{ game: boolean; files: FetchedFile[] }>;

export interface LookNeeds {
  models: readonly string[];
  pictures: readonly string[];
}
