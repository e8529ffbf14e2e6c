import * as THREE from "three";
import { expect, it } from "vitest";
import { CapeParticles, type CapeTexel, MAX_PARTICLES } from "./particles";

const texels: CapeTexel[] = [
  { column: 0, row: 0, colour: new THREE.Color(1, 0, 0) },
  { column: 9, row: 15, colour: new THREE.Color(0, 0, 1) },
];
const outward = new THREE.Vector3(0, 0, -1);

it("throws bits from the asked rows, or from all rows when none lie there, up to 240 alive", () => {
  const particles = new CapeParticles(THREE);
  const cape = new THREE.Object3D();
  cape.updateWorldMatrix(true, false);
  particles.burst(texels, { count: 10, rows: [12, 15], spread: 10, colours: null }, cape, outward);
  particles.step(0);
  expect(particles.mesh.count).toBe(10);
  const start = new THREE.Vector3().setFromMatrixPosition(new THREE.Matrix4().fromArray(particles.mesh.instanceMatrix.array, 0));
  expect([start.x, start.y]).toEqual([9 - 4.5, 7.5 - 15]);

  particles.burst(texels, { count: 500, rows: [3, 5], spread: 10, colours: [new THREE.Color(0, 1, 0)] }, cape, outward);
  expect(particles.alive).toBe(MAX_PARTICLES);
});

it("lets every bit live out its life and then drops it", () => {
  const particles = new CapeParticles(THREE, () => 0.5);
  particles.sparkles(5, new THREE.Vector3(), [new THREE.Color(1, 1, 1)]);
  particles.step(0.5);
  expect(particles.alive).toBe(5);
  particles.step(0.6);
  expect([particles.alive, particles.mesh.count]).toEqual([0, 0]);
});
