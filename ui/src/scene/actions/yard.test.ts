// @vitest-environment happy-dom
import * as THREE from "three";
import { describe, expect, it } from "vitest";
import { rummageYard } from "./yard";

function named(yard: ReturnType<typeof rummageYard>) {
  const [pieces, trackShadow, cart, cartShadow] = [
    yard.group.children.slice(0, 4),
    yard.group.children[4]!,
    yard.group.children[5]!,
    yard.group.children[6]!,
  ];
  return { pieces, trackShadow, cart, cartShadow };
}

describe("rummage yard", () => {
  it("builds four track pieces of two rails and four ties, and a cart on four wheels", () => {
    const yard = rummageYard(THREE);
    const { pieces, cart } = named(yard);
    expect(pieces.map((p) => [p.position.x, p.children.length])).toEqual([
      [32, 6],
      [16, 6],
      [0, 6],
      [-16, 6],
    ]);
    expect(cart.children).toHaveLength(5);
    yard.dispose();
  });

  it("places the props for a moment of the play", () => {
    const yard = rummageYard(THREE);
    const { pieces, trackShadow, cart, cartShadow } = named(yard);
    const E = 3.15;

    yard.place(0, E, true, 1);
    expect(pieces.map((p) => p.visible)).toEqual([false, false, false, false]);
    expect([cart.visible, trackShadow.visible, yard.icon.visible]).toEqual([false, false, false]);

    yard.place(2.5, E, true, 1);
    expect(pieces.every((p) => p.visible && Math.abs(p.position.y + 15) < 1e-9)).toBe(true);
    expect([cart.visible, cartShadow.visible]).toEqual([true, true]);
    expect(cart.position.x).toBeCloseTo(0, 9);

    yard.place(E + 1, E, true, 0.5);
    expect(yard.icon.visible).toBe(true);
    expect(yard.icon.scale.x).toBeCloseTo(0.5, 6);
    yard.place(E + 1, E, false, 1);
    expect(yard.icon.visible).toBe(false);

    yard.place(E + 2.95, E, true, 1);
    expect(pieces.some((p) => p.visible) || cart.visible).toBe(false);

    yard.place(2.5, E, true, 0);
    expect(yard.group.visible).toBe(false);
    yard.dispose();
  });

  it("works in the yard's own frame wherever the figure stands", () => {
    const yard = rummageYard(THREE);
    const wrapper = new THREE.Group();
    wrapper.rotation.y = -0.45;
    wrapper.position.set(3, 0, 0);
    wrapper.add(yard.group);
    yard.place(2.5, 4.45, true, 1);
    const material = (named(yard).cart.children[1] as THREE.Mesh).material as THREE.Material;
    const shader = {
      uniforms: {} as Record<string, { value: unknown }>,
      vertexShader: "#include <common>\n#include <project_vertex>",
      fragmentShader: "#include <common>\n#include <clipping_planes_fragment>",
    };
    material.onBeforeCompile(shader as never, undefined as never);
    expect(shader.fragmentShader).toContain("discard");
    const frame = shader.uniforms.yardFrame!.value as THREE.Matrix4;
    const world = new THREE.Vector3(30, -15, 12).applyMatrix4(yard.group.matrixWorld);
    expect(world.applyMatrix4(frame).x).toBeCloseTo(30, 9);
    yard.dispose();
  });
});
