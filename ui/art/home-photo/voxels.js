// Every solid in the room is an axis-aligned box. Boxes are collected by kind
// (one material each) and turned into one instanced mesh per kind, with a
// colour per box for the hand-built, slightly uneven look.

import * as THREE from "three";

const unitBox = new THREE.BoxGeometry(1, 1, 1);

export class Voxels {
  constructor() {
    this.kinds = new Map();
  }

  /** Declares a kind: its material(s), whether it casts shadows, and the camera layer it lives on. */
  kind(name, material, { castShadow = true, receiveShadow = true, layer = 0 } = {}) {
    this.kinds.set(name, { material, castShadow, receiveShadow, layer, boxes: [] });
  }

  /** A box from corner (x, y, z) with size (w, h, d), tinted by colour [r, g, b] in 0..255. */
  box(name, x, y, z, w, h, d, colour = [255, 255, 255]) {
    const kind = this.kinds.get(name);
    if (!kind) throw new Error(`unknown voxel kind ${name}`);
    kind.boxes.push([x, y, z, w, h, d, colour]);
  }

  /** Adds one instanced mesh per kind that has boxes. */
  addTo(scene) {
    const matrix = new THREE.Matrix4();
    const colour = new THREE.Color();
    const rotation = new THREE.Quaternion();
    for (const [name, kind] of this.kinds) {
      if (kind.boxes.length === 0) continue;
      const mesh = new THREE.InstancedMesh(unitBox, kind.material, kind.boxes.length);
      kind.boxes.forEach(([x, y, z, w, h, d, rgb], i) => {
        matrix.compose(new THREE.Vector3(x + w / 2, y + h / 2, z + d / 2), rotation, new THREE.Vector3(w, h, d));
        mesh.setMatrixAt(i, matrix);
        mesh.setColorAt(i, colour.setRGB(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, THREE.SRGBColorSpace));
      });
      mesh.name = name;
      mesh.castShadow = kind.castShadow;
      mesh.receiveShadow = kind.receiveShadow;
      mesh.layers.set(kind.layer);
      mesh.frustumCulled = false;
      scene.add(mesh);
    }
  }
}
