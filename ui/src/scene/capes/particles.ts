// The bits that fly off the cape: one instanced mesh of small unlit cubes in
// world space, drawn in a single call however many are alive.

import type * as THREE from "three";

export const MAX_PARTICLES = 240;

export interface Particle {
  position: THREE.Vector3;
  velocity: THREE.Vector3;
  /** Gravity, units/s²; negative floats up. */
  fall: number;
  turn: number;
  spin: number;
  size: number;
  age: number;
  life: number;
  colour: THREE.Color;
}

/** One texel of the cape's front: its column 0..9, row 0..15 and colour. */
export interface CapeTexel {
  column: number;
  row: number;
  colour: THREE.Color;
}

export interface BurstOptions {
  count: number;
  rows: [number, number];
  spread: number;
  /** Picked at random per bit; none: each bit takes its texel's colour and falls. */
  colours: THREE.Color[] | null;
}

type Three = typeof THREE;

/** The front texels of the cape canvas worth throwing (alpha at least 32); none when it cannot be read. */
export function sampleCapeFront(three: Three, canvas: HTMLCanvasElement): CapeTexel[] {
  try {
    const context = canvas.getContext("2d", { willReadFrequently: true });
    const k = canvas.width / 64;
    if (!context || !(k > 0)) return [];
    const area = context.getImageData(k, k, 10 * k, 16 * k);
    const texels: CapeTexel[] = [];
    for (let row = 0; row < 16; row++) {
      for (let column = 0; column < 10; column++) {
        const at = (Math.floor((row + 0.5) * k) * area.width + Math.floor((column + 0.5) * k)) * 4;
        if (area.data[at + 3]! < 32) continue;
        const colour = new three.Color().setRGB(area.data[at]! / 255, area.data[at + 1]! / 255, area.data[at + 2]! / 255, three.SRGBColorSpace);
        texels.push({ column, row, colour });
      }
    }
    return texels;
  } catch {
    return [];
  }
}

/** Advances one particle; false once it has lived its life. */
export function stepParticle(particle: Particle, dt: number): boolean {
  particle.age += dt;
  if (particle.age >= particle.life) return false;
  particle.velocity.y -= particle.fall * dt;
  particle.position.addScaledVector(particle.velocity, dt);
  particle.turn += particle.spin * dt;
  return true;
}

export class CapeParticles {
  readonly mesh: THREE.InstancedMesh;
  private readonly list: Particle[] = [];
  private readonly three: Three;
  private readonly matrix: THREE.Matrix4;
  private readonly rotation: THREE.Quaternion;
  private readonly euler: THREE.Euler;
  private readonly scale: THREE.Vector3;
  private readonly random: () => number;

  constructor(three: Three, random: () => number = Math.random) {
    this.three = three;
    this.random = random;
    const material = new three.MeshBasicMaterial({ color: 0xffffff });
    this.mesh = new three.InstancedMesh(new three.BoxGeometry(1, 1, 1), material, MAX_PARTICLES);
    this.mesh.frustumCulled = false;
    // Colours exist from the first draw, so the shader is built with them.
    this.mesh.setColorAt(0, new three.Color(1, 1, 1));
    this.mesh.count = 0;
    this.matrix = new three.Matrix4();
    this.rotation = new three.Quaternion();
    this.euler = new three.Euler();
    this.scale = new three.Vector3();
  }

  get alive(): number {
    return this.list.length;
  }

  /**
   * Bits thrown off the cape's texels in the given rows (all rows when none
   * lie there), outwards from the body, starting on the cape mesh.
   */
  burst(texels: CapeTexel[], options: BurstOptions, capeMesh: THREE.Object3D, outward: THREE.Vector3): void {
    const [first, last] = options.rows;
    const inRows = texels.filter((texel) => texel.row >= first && texel.row <= last);
    const candidates = inRows.length > 0 ? inRows : texels;
    if (candidates.length === 0) return;
    const random = this.random;
    for (let n = 0; n < options.count && this.list.length < MAX_PARTICLES; n++) {
      const texel = candidates[Math.floor(random() * candidates.length)]!;
      const position = capeMesh.localToWorld(new this.three.Vector3(texel.column - 4.5, 7.5 - texel.row, 0));
      const speed = 3 + random() * options.spread * 0.8;
      const velocity = outward.clone().multiplyScalar(speed);
      velocity.x += (random() - 0.5) * options.spread;
      velocity.z += (random() - 0.5) * options.spread;
      const colours = options.colours;
      velocity.y = colours ? 7 + random() * options.spread : 3 + random() * options.spread;
      this.list.push({
        position,
        velocity,
        fall: colours ? -4 : 62,
        turn: random() * Math.PI,
        spin: (random() - 0.5) * 14,
        size: 0.55 + random() * 0.6,
        age: 0,
        life: 0.62 + random() * 0.5,
        colour: colours ? colours[Math.floor(random() * colours.length)]! : texel.colour,
      });
    }
  }

  /** A shower of bits from a point, cycling through the colours. */
  sparkles(count: number, origin: THREE.Vector3, colours: THREE.Color[]): void {
    const random = this.random;
    for (let n = 0; n < count && this.list.length < MAX_PARTICLES; n++) {
      const angle = random() * 2 * Math.PI;
      const speed = 5 + random() * 9;
      this.list.push({
        position: origin.clone(),
        velocity: new this.three.Vector3(Math.cos(angle) * speed, 4 + random() * 10, Math.sin(angle) * speed),
        fall: 14,
        turn: random() * Math.PI,
        spin: (random() - 0.5) * 14,
        size: 0.45 + random() * 0.5,
        age: 0,
        life: 0.55 + random() * 0.45,
        colour: colours[n % colours.length]!,
      });
    }
  }

  step(dt: number): void {
    let kept = 0;
    for (const particle of this.list) {
      if (!stepParticle(particle, dt)) continue;
      this.list[kept] = particle;
      this.euler.set(particle.turn, 0.7 * particle.turn, 0);
      this.rotation.setFromEuler(this.euler);
      const size = particle.size * Math.min(1, (particle.life - particle.age) / 0.2);
      this.matrix.compose(particle.position, this.rotation, this.scale.set(size, size, size));
      this.mesh.setMatrixAt(kept, this.matrix);
      this.mesh.setColorAt(kept, particle.colour);
      kept++;
    }
    this.list.length = kept;
    this.mesh.count = kept;
    this.mesh.instanceMatrix.needsUpdate = true;
    if (this.mesh.instanceColor) this.mesh.instanceColor.needsUpdate = true;
  }

  dispose(): void {
    this.list.length = 0;
    this.mesh.geometry.dispose();
    (this.mesh.material as THREE.Material).dispose();
  }
}
