// The figure's colour grade on the stage: a touch of sepia, a little less
// saturation and light, so that it sits in the warm photo. With a GPU the
// canvas's filter applies it; where the processor rasterises, that filter
// costs the page's main thread a pass over the canvas on every frame, so the
// figure's shaders end with the same colour matrices instead.

export const FIGURE_GRADE = { sepia: 0.14, saturate: 0.92, brightness: 0.96 } as const;

/** The grade as a CSS filter. */
export function gradeFilter(): string {
  const { sepia, saturate, brightness } = FIGURE_GRADE;
  return `sepia(${sepia}) saturate(${saturate}) brightness(${brightness})`;
}

/** A 3x3 matrix, rows first. */
export type Matrix3 = readonly [number, number, number, number, number, number, number, number, number];

/** The filter effects' sepia matrix of amount `s`. */
export function sepiaMatrix(s: number): Matrix3 {
  const k = 1 - s;
  return [
    0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k,
    0.349 - 0.349 * k, 0.686 + 0.314 * k, 0.168 - 0.168 * k,
    0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k,
  ];
}

/** The filter effects' saturate matrix of amount `s`. */
export function saturateMatrix(s: number): Matrix3 {
  return [
    0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
  ];
}

const PLAIN_CUSTOM = "vec3 CustomToneMapping( vec3 color ) { return color; }";

function glslMatrix(rows: Matrix3): string {
  // GLSL takes a matrix's columns.
  const columns = [0, 1, 2].map((c) => [rows[c], rows[c + 3], rows[c + 6]].map((v) => v.toFixed(6)).join(", "));
  return `mat3(${columns.join(", ")})`;
}

/**
 * Makes three.js's custom tone mapping the grade: every built-in material ends
 * its colour there (before the output's colour space, which stays linear
 * where this is used), and only renderers that ask for it use it. False when
 * this three.js shapes the tone-mapping chunk otherwise: the filter stays then.
 */
export function installGradeToneMapping(chunks: { tonemapping_pars_fragment: string }): boolean {
  const { sepia, saturate, brightness } = FIGURE_GRADE;
  const graded = `vec3 CustomToneMapping( vec3 color ) {
  color = clamp( ${glslMatrix(sepiaMatrix(sepia))} * color, 0.0, 1.0 );
  color = clamp( ${glslMatrix(saturateMatrix(saturate))} * color, 0.0, 1.0 );
  return clamp( color * ${brightness.toFixed(6)}, 0.0, 1.0 );
}`;
  if (chunks.tonemapping_pars_fragment.includes(graded)) return true;
  if (!chunks.tonemapping_pars_fragment.includes(PLAIN_CUSTOM)) return false;
  chunks.tonemapping_pars_fragment = chunks.tonemapping_pars_fragment.replace(PLAIN_CUSTOM, graded);
  return true;
}
