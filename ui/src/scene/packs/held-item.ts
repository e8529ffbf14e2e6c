// The placement of items: the display transform of a context, and the
// first-person hand transforms of swinging, blocking, drawing the bow and eating.

import * as THREE from "three";
import type { DisplayTransform, ResolvedModel } from "./look-types";
import { IDENTITY_DISPLAY } from "./look-loader";

const DEG = Math.PI / 180;

/** A matrix built step by step, each step applied after (inside) the previous ones. */
export class Steps {
  readonly matrix = new THREE.Matrix4();
  private readonly step = new THREE.Matrix4();
  translate(x: number, y: number, z: number): this {
    this.matrix.multiply(this.step.makeTranslation(x, y, z));
    return this;
  }
  rotateX(degrees: number): this {
    if (degrees !== 0) this.matrix.multiply(this.step.makeRotationX(degrees * DEG));
    return this;
  }
  rotateY(degrees: number): this {
    if (degrees !== 0) this.matrix.multiply(this.step.makeRotationY(degrees * DEG));
    return this;
  }
  rotateZ(degrees: number): this {
    if (degrees !== 0) this.matrix.multiply(this.step.makeRotationZ(degrees * DEG));
    return this;
  }
  scale(x: number, y = x, z = x): this {
    this.matrix.multiply(this.step.makeScale(x, y, z));
    return this;
  }
}

/** The item placement of a model in a display context. */
export function placeItem(steps: Steps, model: ResolvedModel, context: string): Steps {
  const display: DisplayTransform = model.display[context] ?? IDENTITY_DISPLAY;
  if (context !== "ground" && (!model.generated || context === "firstperson")) steps.scale(2);
  steps.translate(...display.translation);
  steps.rotateY(display.rotation[1]).rotateX(display.rotation[0]).rotateZ(display.rotation[2]);
  steps.scale(...display.scale);
  return steps.scale(0.5).translate(-0.5, -0.5, -0.5);
}

export function handTransform(steps: Steps, swing: number, equip: number): Steps {
  const root = Math.sqrt(swing);
  return steps
    .translate(0.56, -0.52, -0.72)
    .translate(0, -0.6 * (1 - equip), 0)
    .rotateY(45)
    .rotateY(Math.sin(swing * swing * Math.PI) * -20)
    .rotateZ(Math.sin(root * Math.PI) * -20)
    .rotateX(Math.sin(root * Math.PI) * -80)
    .scale(0.4);
}

export type HeldUse = { kind: "block" } | { kind: "bow"; ticks: number } | { kind: "eat"; ticks: number } | null;

/** The first-person steps before the item placement, by use. */
export function firstPersonSteps(
  steps: Steps,
  look: { yaw: number; pitch: number; armYaw: number; armPitch: number },
  use: HeldUse,
  swing: number,
  equip: number,
): Steps {
  steps.translate(-0.04, 0, -0.12);
  steps.rotateX((look.pitch - look.armPitch) * 0.1).rotateY((look.yaw - look.armYaw) * 0.1);
  if (use?.kind === "block") {
    handTransform(steps, 0, equip).translate(-0.5, 0.2, 0).rotateY(30).rotateX(-80).rotateY(60);
  } else if (use?.kind === "bow") {
    handTransform(steps, 0, equip).rotateZ(-18).rotateY(-12).rotateX(-8).translate(-0.9, 0.2, 0);
    const p = use.ticks / 20;
    const k = Math.min(1, (p * p + 2 * p) / 3);
    if (k > 0.1) steps.translate(0, Math.sin((use.ticks - 0.1) * 1.3) * (k - 0.1) * 0.01, 0);
    steps.translate(0, 0, 0.1 * k).scale(1, 1, 1 + 0.2 * k);
  } else if (use?.kind === "eat") {
    const r = 32 - use.ticks + 1;
    const f = r / 32;
    const bob = f >= 0.8 ? 0 : Math.abs(Math.cos((r / 4) * Math.PI) * 0.1);
    const e = 1 - f ** 27;
    steps.translate(0, bob, 0).translate(0.6 * e, -0.5 * e, 0).rotateY(90 * e).rotateX(10 * e).rotateZ(30 * e);
    handTransform(steps, 0, equip);
  } else {
    const root = Math.sqrt(swing);
    steps.translate(-0.4 * Math.sin(root * Math.PI), 0.2 * Math.sin(2 * root * Math.PI), -0.2 * Math.sin(swing * Math.PI));
    handTransform(steps, swing, equip);
  }
  return steps;
}
