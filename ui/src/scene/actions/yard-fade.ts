// A shader patch that dissolves the yard's props in a dither pattern: towards
// both ends of the track, and all of them while the whole yard fades.

import type { Material, Matrix4 } from "three";

export interface YardFadeUniforms {
  yardFade: { value: number };
  /** Inverse of the yard group's world matrix: world positions back into the yard's frame. */
  yardFrame: { value: Matrix4 };
}

const VERTEX_HEAD = "varying vec3 vYardWorld;";
const VERTEX_BODY = "vYardWorld = (modelMatrix * vec4(transformed, 1.0)).xyz;";
const FRAGMENT_HEAD = `uniform float yardFade;
uniform mat4 yardFrame;
varying vec3 vYardWorld;`;
const FRAGMENT_BODY = `{
  float yardX = (yardFrame * vec4(vYardWorld, 1.0)).x;
  float yardKeep = yardFade * smoothstep(-24.0, -16.0, yardX) * (1.0 - smoothstep(26.0, 34.0, yardX));
  float yardDither = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  if (yardKeep < 0.999 && yardKeep <= yardDither) discard;
}`;

function after(source: string, include: string, text: string): string {
  return source.replace(include, `${include}\n${text}`);
}

export function patchYardFade(material: Material, uniforms: YardFadeUniforms): void {
  material.onBeforeCompile = (shader) => {
    shader.uniforms.yardFade = uniforms.yardFade;
    shader.uniforms.yardFrame = uniforms.yardFrame;
    shader.vertexShader = after(
      after(shader.vertexShader, "#include <common>", VERTEX_HEAD),
      "#include <project_vertex>",
      VERTEX_BODY,
    );
    shader.fragmentShader = after(
      after(shader.fragmentShader, "#include <common>", FRAGMENT_HEAD),
      "#include <clipping_planes_fragment>",
      FRAGMENT_BODY,
    );
  };
  material.customProgramCacheKey = () => "yard-fade";
}
