// The backdrop's WebGL2 side: the program, the photo and depth textures and
// one draw of a frame. A lost context makes every call a no-op; on restore
// the program and textures are built again from the last picture.
//
// The canvas carries `data-blank` while it holds no drawn frame (before the
// first draw, after a resize cleared it, while the context is lost, or when
// the program does not build); the style sheet hides it then, so the photo
// behind it shows instead of an empty black canvas.

import { backdropFragmentShader, backdropVertexShader } from "./backdrop-shader";
import { watchContextLoss } from "./context-loss";
import { depthMap } from "./depth-map";
import { framePacer } from "../../look/frame-pacer";
import { buildProgram, claimContext, releaseContextSoon } from "./gl-program";
import { scaledPicture } from "./scaled-picture";
import type { ViewWindow } from "./crop";

/** Everything one drawn frame depends on. */
export interface FrameValues {
  window: ViewWindow;
  pointer: { x: number; y: number };
  focus: number;
  dim: number;
  sat: number;
  time: number;
  night: number;
  custom: boolean;
  tint: readonly [number, number, number, number];
  daylight: readonly [number, number, number, number];
}

export interface BackdropSurface {
  /** Makes a picture the shown photo: rebuilds the photo and depth textures. */
  setPicture(picture: CanvasImageSource): void;
  /** Sets the drawing size in pixels. */
  resize(width: number, height: number): void;
  render(frame: FrameValues): void;
  dispose(): void;
}

/** The share of the asked size a software-drawn backdrop renders at; the canvas is stretched over the rest. */
const SOFTWARE_RESOLUTION = 0.5;
/**
 * The share of its size the photo is kept at where the backdrop renders at
 * SOFTWARE_RESOLUTION: its full-size level would only ever be sampled between
 * the drawn pixels, and it is the largest part of the texture's memory.
 */
const SOFTWARE_PHOTO_SCALE = SOFTWARE_RESOLUTION;

const uniformNames = [
  "uPhoto",
  "uDepth",
  "uWindow",
  "uPointer",
  "uFocus",
  "uDim",
  "uSat",
  "uTime",
  "uNight",
  "uCustom",
  "uTint",
  "uDaylight",
  "uLodShift",
] as const;

type Uniforms = Record<(typeof uniformNames)[number], WebGLUniformLocation | null>;

interface Built {
  program: WebGLProgram;
  uniforms: Uniforms;
  vertexArray: WebGLVertexArrayObject | null;
  photo: WebGLTexture | null;
  /** Mip levels the photo's texture lies below the picture's full size. */
  lodShift: number;
  depth: WebGLTexture | null;
}

/** The photo's texture and the mip levels it lies below the picture's full size. */
function uploadPhoto(
  gl: WebGL2RenderingContext,
  picture: CanvasImageSource,
  scale: number,
): { texture: WebGLTexture | null; lodShift: number } {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  const scaled = scaledPicture(picture, scale);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, scaled.source as TexImageSource);
  scaled.done();
  gl.generateMipmap(gl.TEXTURE_2D);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  // Shifted coordinates mirror the photo instead of smearing its edge.
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.MIRRORED_REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.MIRRORED_REPEAT);
  return { texture, lodShift: Math.log2(1 / scaled.scale) };
}

function uploadDepth(gl: WebGL2RenderingContext, picture: CanvasImageSource): WebGLTexture | null {
  const map = depthMap(picture);
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  const width = map?.width ?? 1;
  const height = map?.height ?? 1;
  // Without a map the picture is flat: mid depth, no leaves.
  const data = map ? new Uint8Array(map.data.buffer) : new Uint8Array([82, 0, 0, 255]);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, data);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return texture;
}

/** The WebGL2 surface of a canvas, or null when the engine has no WebGL2. */
export function createGlSurface(canvas: HTMLCanvasElement, onRestored: () => void): BackdropSurface | null {
  claimContext(canvas);
  const gl = canvas.getContext("webgl2", { alpha: false, antialias: false, depth: false, stencil: false });
  if (!gl) return null;
  const software = framePacer.software;
  const resolution = software ? SOFTWARE_RESOLUTION : 1;
  const photoScale = software ? SOFTWARE_PHOTO_SCALE : 1;
  // A drawn frame reaches the screen a frame or two after the draw; shown at
  // once, the canvas would show its empty black buffer for that long. So it is
  // shown two animation frames after its first draw, unless cleared again since.
  let blankings = 0;
  let revealing = false;
  const markBlank = (blank: boolean) => {
    if (blank) {
      blankings += 1;
      revealing = false;
      canvas.toggleAttribute("data-blank", true);
      return;
    }
    if (revealing || !canvas.hasAttribute("data-blank")) return;
    revealing = true;
    const since = blankings;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (since !== blankings) return;
        revealing = false;
        canvas.toggleAttribute("data-blank", false);
      }),
    );
  };
  markBlank(true);

  let picture: CanvasImageSource | null = null;
  let built: Built | null = null;
  let lost = gl.isContextLost();
  let disposed = false;

  const dropTextures = () => {
    if (!built) return;
    gl.deleteTexture(built.photo);
    gl.deleteTexture(built.depth);
    built.photo = null;
    built.depth = null;
  };

  const uploadTextures = () => {
    if (!built || !picture) return;
    dropTextures();
    const photo = uploadPhoto(gl, picture, photoScale);
    built.photo = photo.texture;
    built.lodShift = photo.lodShift;
    built.depth = uploadDepth(gl, picture);
  };

  const build = () => {
    built = null;
    const program = buildProgram(gl, backdropVertexShader, backdropFragmentShader, "backdrop");
    if (!program) return;
    const uniforms = {} as Uniforms;
    for (const name of uniformNames) uniforms[name] = gl.getUniformLocation(program, name);
    built = { program, uniforms, vertexArray: gl.createVertexArray(), photo: null, lodShift: 0, depth: null };
    uploadTextures();
  };

  const stopWatching = watchContextLoss(canvas, {
    lost: () => {
      lost = true;
      built = null;
      markBlank(true);
    },
    restored: () => {
      lost = false;
      if (disposed) return;
      build();
      onRestored();
    },
  });

  if (!lost) build();

  return {
    setPicture(next) {
      picture = next;
      if (!lost) uploadTextures();
    },
    resize(width, height) {
      // Setting the size clears the drawing buffer, even to the same size.
      canvas.width = Math.max(1, Math.round(width * resolution));
      canvas.height = Math.max(1, Math.round(height * resolution));
      markBlank(true);
    },
    render(frame) {
      if (lost || disposed || !built || !built.photo) return;
      const u = built.uniforms;
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.useProgram(built.program);
      gl.bindVertexArray(built.vertexArray);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, built.photo);
      gl.uniform1i(u.uPhoto, 0);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, built.depth);
      gl.uniform1i(u.uDepth, 1);
      const w = frame.window;
      gl.uniform4f(u.uWindow, w.width, w.height, w.x, w.y);
      gl.uniform2f(u.uPointer, frame.pointer.x, frame.pointer.y);
      gl.uniform1f(u.uFocus, frame.focus);
      gl.uniform1f(u.uDim, frame.dim);
      gl.uniform1f(u.uSat, frame.sat);
      gl.uniform1f(u.uTime, frame.time);
      gl.uniform1f(u.uNight, frame.night);
      gl.uniform1f(u.uCustom, frame.custom ? 1 : 0);
      gl.uniform4f(u.uTint, ...frame.tint);
      gl.uniform4f(u.uDaylight, ...frame.daylight);
      gl.uniform1f(u.uLodShift, built.lodShift);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      markBlank(false);
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      stopWatching();
      if (built && !lost) {
        dropTextures();
        gl.deleteVertexArray(built.vertexArray);
        gl.deleteProgram(built.program);
      }
      built = null;
      markBlank(true);
      releaseContextSoon(canvas, gl);
    },
  };
}
