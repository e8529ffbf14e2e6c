// Loading a look: models fetched round by round along their parents, resolved
// into textures, elements and display transforms, then every picture they use
// fetched with its animation file in one request and decoded.

import {
  FACE_NAMES,
  type DisplayTransform,
  type ElementRotation,
  type FaceName,
  type LookNeeds,
  type ModelElement,
  type ModelFace,
  type PackFetcher,
  type PackLook,
  type PictureSource,
  type ResolvedModel,
  type Sprite,
  type SpriteFrame,
  type Triple,
} from "./look-types";

const MAX_ROUNDS = 8;
const MAX_CHAIN = 16;
const MAX_REFERENCE_STEPS = 10;
/** Deeper arrays and objects than this make a file unreadable, as in the back end. */
const MAX_JSON_NESTING = 128;
const TICK_MS = 50;

type Json = unknown;
type JsonObject = Record<string, Json>;

function isObject(value: Json): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function nestingWithin(text: string, cap: number): boolean {
  let depth = 0;
  let inString = false;
  for (let at = 0; at < text.length; at += 1) {
    const c = text[at];
    if (inString) {
      if (c === "\\") at += 1;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === "[" || c === "{") {
      depth += 1;
      if (depth > cap) return false;
    } else if ((c === "]" || c === "}") && depth > 0) depth -= 1;
  }
  return true;
}

/** A file's JSON, or null when it is no JSON or nested too deep. */
export function readJson(text: string): Json | null {
  if (!nestingWithin(text, MAX_JSON_NESTING)) return null;
  try {
    return JSON.parse(text) as Json;
  } catch {
    return null;
  }
}

function stripPrefix(name: string): string {
  return name.startsWith("minecraft:") ? name.slice("minecraft:".length) : name;
}

function triple(value: Json, fallback: Triple): Triple {
  if (Array.isArray(value) && value.length === 3 && value.every((n) => typeof n === "number" && Number.isFinite(n)))
    return [value[0], value[1], value[2]] as Triple;
  return [...fallback] as Triple;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function parseDisplay(value: Json): DisplayTransform {
  const entry = isObject(value) ? value : {};
  const translation = triple(entry.translation, [0, 0, 0]).map((n) => clamp(n / 16, -1.5, 1.5)) as Triple;
  const scale = triple(entry.scale, [1, 1, 1]).map((n) => clamp(n, -4, 4)) as Triple;
  return { rotation: triple(entry.rotation, [0, 0, 0]), translation, scale };
}

export const IDENTITY_DISPLAY: DisplayTransform = { rotation: [0, 0, 0], translation: [0, 0, 0], scale: [1, 1, 1] };

/** Follows "#name" references through the variables, at most ten steps. */
function resolveReference(reference: string, textures: Record<string, string>): string | null {
  let current = reference;
  for (let step = 0; step < MAX_REFERENCE_STEPS && current.startsWith("#"); step += 1) {
    const next = textures[current.slice(1)];
    if (next === undefined) return null;
    current = next;
  }
  if (current.startsWith("#")) return null;
  return stripPrefix(current);
}

function isFaceName(value: Json): value is FaceName {
  return typeof value === "string" && (FACE_NAMES as readonly string[]).includes(value);
}

function parseElement(value: Json, textures: Record<string, string>): ModelElement | null {
  if (!isObject(value)) return null;
  const faces: Partial<Record<FaceName, ModelFace>> = {};
  const faceList = isObject(value.faces) ? value.faces : {};
  for (const name of FACE_NAMES) {
    const face = faceList[name];
    if (!isObject(face)) continue;
    const uv = face.uv;
    const rotation = face.rotation;
    faces[name] = {
      texture: typeof face.texture === "string" ? resolveReference(face.texture, textures) : null,
      uv:
        Array.isArray(uv) && uv.length === 4 && uv.every((n) => typeof n === "number")
          ? (uv as [number, number, number, number])
          : undefined,
      rotation: rotation === 90 || rotation === 180 || rotation === 270 ? rotation : 0,
      cullface: isFaceName(face.cullface) ? face.cullface : undefined,
      tintindex: typeof face.tintindex === "number" ? face.tintindex : undefined,
    };
  }
  let rotation: ElementRotation | undefined;
  const turn = value.rotation;
  if (isObject(turn) && (turn.axis === "x" || turn.axis === "y" || turn.axis === "z") && typeof turn.angle === "number") {
    rotation = { origin: triple(turn.origin, [8, 8, 8]), axis: turn.axis, angle: turn.angle, rescale: turn.rescale === true };
  }
  return {
    from: triple(value.from, [0, 0, 0]),
    to: triple(value.to, [16, 16, 16]),
    rotation,
    shade: value.shade !== false,
    faces,
  };
}

interface FetchedModel {
  json: JsonObject;
  fromPack: boolean;
}

function parentOf(model: JsonObject): string | null {
  return typeof model.parent === "string" ? stripPrefix(model.parent) : null;
}

/** Resolves one model from the fetched files; null when it was not found. */
export function resolveModel(name: string, fetched: ReadonlyMap<string, FetchedModel>): ResolvedModel | null {
  const chain: FetchedModel[] = [];
  const visited = new Set<string>();
  let generated = false;
  let current: string | null = name;
  while (current !== null && chain.length < MAX_CHAIN && !visited.has(current)) {
    const model = fetched.get(current);
    if (!model) break;
    visited.add(current);
    chain.push(model);
    const parent = parentOf(model.json);
    if (parent === "builtin/generated") generated = true;
    if (parent === null || parent.startsWith("builtin/")) break;
    current = parent;
  }
  if (chain.length === 0) return null;
  const variables: Record<string, string> = {};
  const display: Record<string, DisplayTransform> = {};
  for (let at = chain.length - 1; at >= 0; at -= 1) {
    const { json } = chain[at];
    if (isObject(json.textures))
      for (const [key, value] of Object.entries(json.textures)) if (typeof value === "string") variables[key] = value;
    if (isObject(json.display))
      for (const [key, value] of Object.entries(json.display)) display[key] = parseDisplay(value);
  }
  const textures: Record<string, string> = {};
  for (const [key, value] of Object.entries(variables)) {
    const resolved = resolveReference(value, variables);
    if (resolved !== null) textures[key] = resolved;
  }
  const owner = chain.find((model) => Array.isArray(model.json.elements) && model.json.elements.length > 0);
  const elements = owner
    ? (owner.json.elements as Json[]).map((element) => parseElement(element, variables)).filter((e): e is ModelElement => e !== null)
    : [];
  return { generated, textures, elements, display, fromPack: chain[0].fromPack };
}

/** The animation of a picture from its ".mcmeta" value (or none). */
export function parseAnimation(
  meta: Json,
  width: number,
  height: number,
): { frameHeight: number; frames: SpriteFrame[] } {
  const animation = isObject(meta) && isObject(meta.animation) ? meta.animation : null;
  if (!animation) return { frameHeight: height, frames: [{ index: 0, time: 1 }] };
  const positive = (value: Json) => (typeof value === "number" && value > 0 ? value : null);
  const frameHeight = positive(animation.height) ?? positive(animation.width) ?? width;
  const count = Math.max(1, Math.floor(height / frameHeight));
  const defaultTime = positive(animation.frametime) ?? 1;
  const frames: SpriteFrame[] = [];
  if (Array.isArray(animation.frames)) {
    for (const entry of animation.frames) {
      const frame =
        typeof entry === "number"
          ? { index: entry, time: defaultTime }
          : isObject(entry)
            ? { index: entry.index as number, time: entry.time === undefined ? defaultTime : (entry.time as number) }
            : null;
      if (!frame || !Number.isInteger(frame.index) || frame.index < 0 || frame.index >= count) continue;
      if (typeof frame.time !== "number" || !(frame.time > 0)) continue;
      frames.push(frame);
    }
  }
  if (frames.length === 0) for (let index = 0; index < count; index += 1) frames.push({ index, time: defaultTime });
  return { frameHeight, frames };
}

/** The frame index shown at `timeMs`. */
export function spriteFrameAt(sprite: Pick<Sprite, "frames">, timeMs: number): number {
  const { frames } = sprite;
  if (frames.length === 1) return frames[0].index;
  const total = frames.reduce((sum, frame) => sum + frame.time, 0);
  let step = Math.floor(timeMs / TICK_MS) % total;
  for (const frame of frames) {
    if (step < frame.time) return frame.index;
    step -= frame.time;
  }
  return frames[frames.length - 1].index;
}

/** Turns a fetched picture (a data URL) into something drawable; null when it cannot be decoded. */
export type PictureDecoder = (dataUrl: string) => Promise<PictureSource | null>;

export const decodePicture: PictureDecoder = async (dataUrl) => {
  try {
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    return image.naturalWidth > 0 && image.naturalHeight > 0 ? image : null;
  } catch {
    return null;
  }
};

let placeholderImage: PictureSource | null = null;
/** The purple-and-black check that stands in for a missing picture. */
export function placeholderPicture(): PictureSource {
  if (placeholderImage) return placeholderImage;
  const canvas = document.createElement("canvas");
  canvas.width = 16;
  canvas.height = 16;
  const context = canvas.getContext("2d");
  if (context) {
    context.fillStyle = "#000000";
    context.fillRect(0, 0, 16, 16);
    context.fillStyle = "#f800f8";
    context.fillRect(8, 0, 8, 8);
    context.fillRect(0, 8, 8, 8);
  }
  placeholderImage = canvas;
  return canvas;
}

function placeholderSprite(makePlaceholder: () => PictureSource): Sprite {
  return { image: makePlaceholder(), width: 16, height: 16, frames: [{ index: 0, time: 1 }], fromPack: false, missing: true };
}

export interface LoadOptions {
  decode?: PictureDecoder;
  placeholder?: () => PictureSource;
}

export async function loadPackLook(fetcher: PackFetcher, needs: LookNeeds, options: LoadOptions = {}): Promise<PackLook> {
  const decode = options.decode ?? decodePicture;
  const makePlaceholder = options.placeholder ?? placeholderPicture;
  let game = true;
  const fetched = new Map<string, FetchedModel>();
  const known = new Set<string>();
  let round = [...new Set(needs.models)];
  for (const name of round) known.add(name);
  for (let count = 0; count < MAX_ROUNDS && round.length > 0; count += 1) {
    const answer = await fetcher(round.map((name) => `models/${name}.json`));
    game &&= answer.game;
    const next: string[] = [];
    for (const file of answer.files) {
      const name = file.path.slice("models/".length, -".json".length);
      const json = readJson(file.data);
      if (!isObject(json)) continue;
      fetched.set(name, { json, fromPack: file.fromPack });
      const parent = parentOf(json);
      if (parent === null || parent.startsWith("builtin/") || known.has(parent)) continue;
      known.add(parent);
      next.push(parent);
    }
    round = next;
  }

  const models: Record<string, ResolvedModel> = {};
  for (const name of new Set(needs.models)) {
    const model = resolveModel(name, fetched);
    if (model) models[name] = model;
  }

  const pictures = new Set(needs.pictures);
  for (const model of Object.values(models)) {
    for (const texture of Object.values(model.textures)) pictures.add(texture);
    for (const element of model.elements)
      for (const face of Object.values(element.faces)) if (face?.texture) pictures.add(face.texture);
  }
  const names = [...pictures];
  const answer = await fetcher(names.flatMap((name) => [`textures/${name}.png`, `textures/${name}.png.mcmeta`]));
  game &&= answer.game;
  const byPath = new Map(answer.files.map((file) => [file.path, file]));

  const sprites: Record<string, Sprite> = {};
  await Promise.all(
    names.map(async (name) => {
      const file = byPath.get(`textures/${name}.png`);
      const image = file ? await decode(file.data) : null;
      if (!file || !image || image.width === 0 || image.height === 0) {
        sprites[name] = placeholderSprite(makePlaceholder);
        return;
      }
      const metaFile = byPath.get(`textures/${name}.png.mcmeta`);
      const meta = metaFile ? readJson(metaFile.data) : null;
      const { frameHeight, frames } = parseAnimation(meta, image.width, image.height);
      sprites[name] = { image, width: image.width, height: frameHeight, frames, fromPack: file.fromPack, missing: false };
    }),
  );
  let shown = 0;
  let changed = 0;
  for (const [name, sprite] of Object.entries(sprites)) {
    if (name.startsWith("font/")) continue;
    shown += 1;
    if (sprite.fromPack) changed += 1;
  }
  return { game, models, sprites, changed, shown };
}
