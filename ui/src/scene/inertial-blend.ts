// The blend between two actions: instead of cross-fading poses, each joint
// starts where the old action left it, moving as it moved, and that offset
// decays over the blend length, so a switch never jerks.

import { Quaternion, Vector3 } from "three";

/** A joint as three.js keeps it. */
export interface BlendJoint {
  quaternion: Quaternion;
  position: Vector3;
}

export interface JointPose {
  rotations: Quaternion[];
  positions: Vector3[];
}

const SAMPLE_STEP = 1 / 120;
const MAX_ANGULAR = 14;
const MAX_LINEAR = 30;
const RECENT_MS = 120;
const MIN_FRAME = 1 / 240;

export function readPose(joints: readonly BlendJoint[]): JointPose {
  return {
    rotations: joints.map((joint) => joint.quaternion.clone()),
    positions: joints.map((joint) => joint.position.clone()),
  };
}

function clampLength(vector: Vector3, limit: number): Vector3 {
  const length = vector.length();
  if (length > limit) vector.multiplyScalar(limit / length);
  return vector;
}

/** The angular velocity (axis × angle / seconds) that turns `from` into `to` in `seconds`. */
export function angularVelocity(from: Quaternion, to: Quaternion, seconds: number): Vector3 {
  const delta = to.clone().multiply(from.clone().invert());
  if (delta.w < 0) delta.set(-delta.x, -delta.y, -delta.z, -delta.w);
  const w = Math.min(1, delta.w);
  const angle = 2 * Math.acos(w);
  const sine = Math.sqrt(Math.max(0, 1 - w * w));
  if (sine < 1e-9 || seconds <= 0) return new Vector3();
  return new Vector3(delta.x, delta.y, delta.z).multiplyScalar(angle / sine / seconds);
}

/** The rotation by a rotation vector (axis × angle). */
export function rotationOf(vector: Vector3): Quaternion {
  const angle = vector.length();
  if (angle < 1e-12) return new Quaternion();
  return new Quaternion().setFromAxisAngle(vector.clone().divideScalar(angle), angle);
}

/** The last two drawn poses with the frame time between them and when the last was drawn. */
export class PoseHistory {
  private previous: JointPose | null = null;
  private last: JointPose | null = null;
  private lastDt = 0;
  private lastAt = -Infinity;

  record(pose: JointPose, dt: number, now: number): void {
    this.previous = this.last;
    this.last = pose;
    this.lastDt = dt;
    this.lastAt = now;
  }

  get latest(): JointPose | null {
    return this.last;
  }

  /** The motion of the last frame per joint; zero when that frame is stale or had no time. */
  velocities(now: number): { angular: Vector3[]; linear: Vector3[] } | null {
    if (!this.last) return null;
    const last = this.last;
    const fresh = this.previous && now - this.lastAt < RECENT_MS && this.lastDt > 0;
    const seconds = Math.max(this.lastDt, MIN_FRAME);
    return {
      angular: last.rotations.map((q, i) =>
        fresh ? clampLength(angularVelocity(this.previous!.rotations[i]!, q, seconds), MAX_ANGULAR) : new Vector3(),
      ),
      linear: last.positions.map((p, i) =>
        fresh ? clampLength(p.clone().sub(this.previous!.positions[i]!).divideScalar(seconds), MAX_LINEAR) : new Vector3(),
      ),
    };
  }
}

interface JointOffset {
  rotation: Quaternion;
  position: Vector3;
  angular: Vector3;
  linear: Vector3;
}

/** The smoothstep weight and the velocity term of a blend `elapsed` seconds into `length`. */
export function blendTerms(elapsed: number, length: number): { weight: number; velocity: number } {
  const u = Math.min(1, Math.max(0, elapsed / length));
  return { weight: 1 - u * u * (3 - 2 * u), velocity: elapsed * (1 - u) ** 3 };
}

export class InertialBlend {
  private offsets: JointOffset[] = [];
  private elapsed = 0;
  private length = 0;
  private target: { start: JointPose; angular: Vector3[]; linear: Vector3[] } | null = null;

  get running(): boolean {
    return this.elapsed < this.length;
  }

  /**
   * Step 1 of a switch, before the frame is posed: `sample(seconds)` poses the
   * new action that far into it; its start pose and velocity are kept.
   */
  capture(joints: readonly BlendJoint[], sample: (seconds: number) => void): void {
    sample(0);
    const start = readPose(joints);
    sample(SAMPLE_STEP);
    const next = readPose(joints);
    this.target = {
      start,
      angular: start.rotations.map((q, i) => angularVelocity(q, next.rotations[i]!, SAMPLE_STEP)),
      linear: start.positions.map((p, i) => next.positions[i]!.clone().sub(p).divideScalar(SAMPLE_STEP)),
    };
  }

  /** Starts the blend from the recorded motion of the old action. */
  start(history: PoseHistory, length: number, dt: number, now: number): void {
    const last = history.latest;
    const motion = history.velocities(now);
    const target = this.target;
    this.target = null;
    if (!last || !motion || !target) return;
    this.offsets = last.rotations.map((lastRotation, i) => {
      const oldAngular = motion.angular[i]!;
      const oldLinear = motion.linear[i]!;
      const rotation = rotationOf(oldAngular.clone().multiplyScalar(dt))
        .multiply(lastRotation)
        .multiply(target.start.rotations[i]!.clone().invert());
      if (rotation.w < 0) rotation.set(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
      const position = last.positions[i]!.clone()
        .add(oldLinear.clone().multiplyScalar(dt))
        .sub(target.start.positions[i]!);
      const angular = clampLength(
        oldAngular.clone().sub(target.angular[i]!.clone().applyQuaternion(rotation)),
        MAX_ANGULAR,
      );
      const linear = clampLength(oldLinear.clone().sub(target.linear[i]!), MAX_LINEAR);
      return { rotation, position, angular, linear };
    });
    this.length = length;
    this.elapsed = -dt;
  }

  /** Lays this frame's share of the offsets over the freshly posed joints. */
  apply(joints: readonly BlendJoint[], dt: number): void {
    if (!this.running) return;
    this.elapsed += dt;
    const { weight, velocity } = blendTerms(this.elapsed, this.length);
    const identity = new Quaternion();
    joints.forEach((joint, i) => {
      const offset = this.offsets[i];
      if (!offset) return;
      joint.position.add(offset.position.clone().multiplyScalar(weight)).add(offset.linear.clone().multiplyScalar(velocity));
      const turn = rotationOf(offset.angular.clone().multiplyScalar(velocity)).multiply(
        identity.clone().slerp(offset.rotation, weight),
      );
      joint.quaternion.premultiply(turn);
    });
  }

  cancel(): void {
    this.length = 0;
    this.elapsed = 0;
    this.target = null;
  }
}
