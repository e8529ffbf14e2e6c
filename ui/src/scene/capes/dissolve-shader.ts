// The cape and elytra materials burn and grow texel by texel: a patch of the
// library's standard material that discards texels by their burn order,
// shows the old picture ahead of an arriving one, and lights the edges.

import type * as THREE from "three";

/** Uniforms the cape and the wings share; `capeGone` is each material's own. */
export interface CapeUniforms {
  capeWorn: { value: number };
  capeArrived: { value: number };
  capeHasOld: { value: number };
  capeOld: { value: THREE.Texture | null };
  capeEdge: { value: THREE.Color };
  capeGoneEdge: { value: THREE.Color };
}

const header = /* glsl */ `
uniform float capeWorn;
uniform float capeArrived;
uniform float capeHasOld;
uniform sampler2D capeOld;
uniform vec3 capeEdge;
uniform float capeGone;
uniform vec3 capeGoneEdge;

float capeOrder(vec2 uv) {
  vec2 cell = vec2(floor(64.0 * uv.x), floor(32.0 * (1.0 - uv.y)));
  float grain = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
  float height = clamp((cell.y - 1.0) / 16.0, 0.0, 1.0);
  return mix(grain, 1.0 - height, 0.55);
}
`;

const colour = /* glsl */ `
#ifdef USE_MAP
  float capeTexelOrder = capeOrder(vMapUv);
  if (capeTexelOrder < max(capeWorn, capeGone)) discard;
  bool capeShowsOld = capeTexelOrder > capeArrived;
  if (capeShowsOld && capeHasOld < 0.5) discard;
  diffuseColor *= capeShowsOld ? texture2D(capeOld, vMapUv) : texture2D(map, vMapUv);
#endif
`;

const glow = /* glsl */ `
#include <emissivemap_fragment>
#ifdef USE_MAP
  if ((capeWorn > 0.0 && capeTexelOrder < capeWorn + 0.07) || (capeArrived < 1.0 && abs(capeTexelOrder - capeArrived) < 0.05)) {
    totalEmissiveRadiance += capeEdge;
  } else if (capeGone > 0.0 && capeTexelOrder < capeGone + 0.07) {
    totalEmissiveRadiance += capeGoneEdge;
  }
#endif
`;

/** The standard fragment shader with the dissolve in it; a shader without the expected hooks is an error. */
export function dissolveFragment(source: string): string {
  const hooks = ["#include <common>", "#include <map_fragment>", "#include <emissivemap_fragment>"];
  for (const hook of hooks) if (!source.includes(hook)) throw new Error(`cape shader: no ${hook}`);
  return source
    .replace("#include <common>", `#include <common>\n${header}`)
    .replace("#include <map_fragment>", colour)
    .replace("#include <emissivemap_fragment>", glow);
}

/** Patches one material; `gone` is its own vanish level. */
export function capeDissolve(material: THREE.Material, shared: CapeUniforms, gone: { value: number }): void {
  material.onBeforeCompile = (shader) => {
    Object.assign(shader.uniforms, shared, { capeGone: gone });
    shader.fragmentShader = dissolveFragment(shader.fragmentShader);
  };
  material.customProgramCacheKey = () => "cape-dissolve";
  material.needsUpdate = true;
}
