// The light rays overlay: its own WebGL1 canvas at half the window's
// resolution, its own pointer, fading in on the home page and out elsewhere.
// The canvas is transparent where no light falls, so the photo shows through
// even where the engine composites it without its blend mode.

import { framePacer } from "../../look/frame-pacer";
import { pacedFrames } from "../../look/paced-frames";
import { stageScale } from "../../look/stage";
import { watchContextLoss } from "./context-loss";
import { buildProgram, claimContext, releaseContextSoon } from "./gl-program";
import { raysFragmentShader, raysVertexShader } from "./light-rays-shader";

const raysGapMs = 32;
const longestStepS = 0.1;
const fullAmount = 0.34;

/** One step of the rays' fade: j towards its target by min(3 dt, 1) of the way. */
export function fadeStep(j: number, on: boolean, dt: number): number {
  return j + ((on ? 1 : 0) - j) * Math.min(3 * dt, 1);
}

/** One step of the rays' pointer: the share 1 - 0.95^(60 dt) of the way. */
export function pointerShare(dt: number): number {
  return 1 - Math.pow(0.95, 60 * dt);
}

/** True when the rays have faded out and stay out: nothing needs drawing. */
export function raysIdle(j: number, on: boolean): boolean {
  return !on && j < 0.005;
}

/** The rays' fade and pointer count as arrived this close to their targets. */
const settledWithin = 0.005;

export interface RaysFrame {
  /** The processor rasterises: the rays keep one moment of their clock. */
  software: boolean;
  /** The canvas holds the rays as they now stand (nothing resized or lost it since). */
  drawn: boolean;
  j: number;
  on: boolean;
  /** The largest way the smoothed pointer has left to its target, either axis. */
  pointerLeft: number;
}

/**
 * Whether the rays are drawn in this frame: never once faded out; with a GPU
 * every frame; where the processor rasterises (a frame costs it dearly) once,
 * then only while they fade or follow the pointer.
 */
export function raysDue(frame: RaysFrame): boolean {
  if (raysIdle(frame.j, frame.on)) return false;
  if (!frame.software || !frame.drawn) return true;
  return Math.abs((frame.on ? 1 : 0) - frame.j) >= settledWithin || frame.pointerLeft >= settledWithin;
}

/** The moment of the rays' clock they keep where the processor rasterises. */
const stillMoment = 14.6;

interface Program {
  program: WebGLProgram;
  buffer: WebGLBuffer | null;
  size: WebGLUniformLocation | null;
  pointer: WebGLUniformLocation | null;
  time: WebGLUniformLocation | null;
  amount: WebGLUniformLocation | null;
}

function build(gl: WebGLRenderingContext): Program | null {
  const program = buildProgram(gl, raysVertexShader, raysFragmentShader, "light rays");
  if (!program) return null;
  const buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  const corner = gl.getAttribLocation(program, "aCorner");
  gl.enableVertexAttribArray(corner);
  gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
  return {
    program,
    buffer,
    size: gl.getUniformLocation(program, "uSize"),
    pointer: gl.getUniformLocation(program, "uPointer"),
    time: gl.getUniformLocation(program, "uTime"),
    amount: gl.getUniformLocation(program, "uAmount"),
  };
}

const clampUnit = (value: number) => Math.min(Math.max(value, -1), 1);

/** Runs the rays on a canvas while `isOn` says whether they should show; returns the stop. */
export function runLightRays(canvas: HTMLCanvasElement, isOn: () => boolean): () => void {
  claimContext(canvas);
  const gl = canvas.getContext("webgl", {
    alpha: true,
    premultipliedAlpha: true,
    antialias: false,
    depth: false,
    stencil: false,
  });
  if (!gl) return () => {};
  let lost = gl.isContextLost();
  let programme = lost ? null : build(gl);
  let j = 0;
  let lastDrawn: number | null = null;
  const pointer = { x: 0, y: 0 };
  const pointerTarget = { x: 0, y: 0 };

  // Half the stage's resolution; a quarter where the rasteriser is the processor (the rays are soft anyway).
  const software = framePacer.software;
  const resolution = software ? 0.25 : 0.5;
  let drawn = false;
  const fitCanvas = () => {
    drawn = false;
    const scale = stageScale(canvas);
    canvas.width = Math.max(1, Math.round(canvas.offsetWidth * scale * resolution));
    canvas.height = Math.max(1, Math.round(canvas.offsetHeight * scale * resolution));
  };
  fitCanvas();
  const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(fitCanvas);
  observer?.observe(canvas);

  const stage = canvas.closest<HTMLElement>("#stage") ?? document.getElementById("stage");
  const onMove = (event: PointerEvent) => {
    const box = (stage ?? canvas).getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    pointerTarget.x = clampUnit(((event.clientX - box.left) / box.width) * 2 - 1);
    pointerTarget.y = clampUnit(((event.clientY - box.top) / box.height) * 2 - 1);
  };
  window.addEventListener("pointermove", onMove, { passive: true });

  const stopWatching = watchContextLoss(canvas, {
    lost: () => {
      lost = true;
      programme = null;
    },
    restored: () => {
      lost = false;
      drawn = false;
      programme = build(gl);
    },
  });

  const frame = (now: number) => {
    if (document.hidden) return frames.wake();
    if (!framePacer.due(raysGapMs, now, lastDrawn)) return frames.next(raysGapMs, now, lastDrawn);
    const since = lastDrawn === null ? Infinity : now - lastDrawn;
    const dt = lastDrawn === null ? 0 : Math.min(since / 1000, longestStepS);
    lastDrawn = now;
    frames.next(raysGapMs, now, lastDrawn);
    const on = isOn();
    j = fadeStep(j, on, dt);
    const share = pointerShare(dt);
    pointer.x += (pointerTarget.x - pointer.x) * share;
    pointer.y += (pointerTarget.y - pointer.y) * share;
    const pointerLeft = Math.max(Math.abs(pointerTarget.x - pointer.x), Math.abs(pointerTarget.y - pointer.y));
    if (lost || !programme || !raysDue({ software, drawn, j, on, pointerLeft })) return;
    drawn = true;
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.useProgram(programme.program);
    gl.uniform2f(programme.size, canvas.width, canvas.height);
    gl.uniform2f(programme.pointer, pointer.x, pointer.y);
    gl.uniform1f(programme.time, software ? stillMoment : now / 1000);
    gl.uniform1f(programme.amount, fullAmount * j);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  };
  const frames = pacedFrames(frame);
  frames.wake();

  return () => {
    frames.dispose();
    window.removeEventListener("pointermove", onMove);
    observer?.disconnect();
    stopWatching();
    if (programme && !lost) {
      gl.deleteBuffer(programme.buffer);
      gl.deleteProgram(programme.program);
    }
    programme = null;
    releaseContextSoon(canvas, gl);
  };
}
