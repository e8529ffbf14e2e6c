// Small WebGL helpers shared by the backdrop and the light rays: building a
// program (errors go to the console) and releasing a canvas's context.

type Gl = WebGLRenderingContext | WebGL2RenderingContext;

function compile(gl: Gl, type: number, source: string, label: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
    console.error(`${label}: shader does not compile\n${gl.getShaderInfoLog(shader) ?? ""}`);
    gl.deleteShader(shader);
    return null;
  }
  return shader;
}

/** Compiles and links a program; null (with the log on the console) when that fails. */
export function buildProgram(gl: Gl, vertex: string, fragment: string, label: string): WebGLProgram | null {
  const vs = compile(gl, gl.VERTEX_SHADER, vertex, label);
  const fs = compile(gl, gl.FRAGMENT_SHADER, fragment, label);
  const program = vs && fs ? gl.createProgram() : null;
  if (program && vs && fs) {
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
  }
  if (vs) gl.deleteShader(vs);
  if (fs) gl.deleteShader(fs);
  if (!program) return null;
  if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
    console.error(`${label}: program does not link\n${gl.getProgramInfoLog(program) ?? ""}`);
    gl.deleteProgram(program);
    return null;
  }
  return program;
}

const pendingRelease = new WeakMap<HTMLCanvasElement, ReturnType<typeof setTimeout>>();

/**
 * Lets go of a canvas's context soon after its owner ends. The release waits
 * one task so that an owner set up again at once on the same canvas (a
 * component mounted twice in a row) keeps the live context instead.
 */
export function releaseContextSoon(canvas: HTMLCanvasElement, gl: Gl): void {
  const lose = gl.getExtension("WEBGL_lose_context");
  pendingRelease.set(
    canvas,
    setTimeout(() => {
      pendingRelease.delete(canvas);
      lose?.loseContext();
    }, 0),
  );
}

/** Keeps a canvas's context that was about to be released. */
export function claimContext(canvas: HTMLCanvasElement): void {
  const timer = pendingRelease.get(canvas);
  if (timer !== undefined) clearTimeout(timer);
  pendingRelease.delete(canvas);
}
