import { ShaderLib } from "three";
import { expect, it } from "vitest";
import { dissolveFragment } from "./dissolve-shader";

it("patches the standard fragment shader once at each hook", () => {
  const patched = dissolveFragment(ShaderLib.physical.fragmentShader);
  expect(patched).not.toContain("#include <map_fragment>");
  expect(patched.match(/float capeOrder\(vec2 uv\)/g)).toHaveLength(1);
  expect(patched.match(/discard;/g)).toHaveLength(2);
  expect(patched.indexOf("uniform float capeWorn")).toBeLessThan(patched.indexOf("void main"));
  expect(patched.indexOf("#include <emissivemap_fragment>")).toBeLessThan(patched.indexOf("totalEmissiveRadiance += capeEdge"));
});

it("refuses a shader it cannot find its hooks in", () => {
  expect(() => dissolveFragment("void main() {}")).toThrow(/cape shader/);
});
