// The selection pill's own spring: it follows the marked row's top with a
// little overshoot and squashes with its speed.

export interface PillSpring {
  y: number;
  speed: number;
}

export const PILL_MAX_DT = 0.032;
const STIFFNESS = 380;
const DAMPING = 30;

/** One frame towards `target`; answers whether the pill still moves (it snaps onto the target when not). */
export function pillStep(pill: PillSpring, target: number, frameSeconds: number): boolean {
  const dt = Math.min(frameSeconds, PILL_MAX_DT);
  pill.speed += (-STIFFNESS * (pill.y - target) - DAMPING * pill.speed) * dt;
  pill.y += pill.speed * dt;
  if (Math.abs(pill.speed) < 2 && Math.abs(pill.y - target) < 0.2) {
    pill.y = target;
    pill.speed = 0;
    return false;
  }
  return true;
}

/** The pill's squash at a speed: narrower and taller the faster it moves. */
export function pillSquash(speed: number): { x: number; y: number } {
  const p = Math.min(Math.max(Math.abs(speed) / 3800, 0), 0.26);
  return { x: 1 - 0.35 * p, y: 1 + p };
}
