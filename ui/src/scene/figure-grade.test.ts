import { ShaderChunk } from "three";
import { describe, expect, it } from "vitest";
import { gradeFilter, installGradeToneMapping } from "./figure-grade";

describe("the figure's grade", () => {
  it("takes over this three.js's custom tone mapping once, and leaves a chunk of another shape alone", () => {
    const chunks = { tonemapping_pars_fragment: ShaderChunk.tonemapping_pars_fragment };
    expect(installGradeToneMapping(chunks)).toBe(true);
    const graded = chunks.tonemapping_pars_fragment;
    expect(graded).not.toContain("{ return color; }");
    expect(graded).toMatch(/CustomToneMapping\( vec3 color \) \{\s+color = clamp\( mat3\(/);
    expect(installGradeToneMapping(chunks)).toBe(true);
    expect(chunks.tonemapping_pars_fragment).toBe(graded);

    const other = { tonemapping_pars_fragment: "vec3 CustomToneMapping( vec3 c ) { return c * 2.0; }" };
    expect(installGradeToneMapping(other)).toBe(false);
    expect(other.tonemapping_pars_fragment).toContain("c * 2.0");
  });

  it("is the stage's filter where the page applies it", () => {
    expect(gradeFilter()).toBe("sepia(0.14) saturate(0.92) brightness(0.96)");
  });
});
