// The small idle gestures the figure makes after a few quiet seconds: which
// one comes next, how strongly it shows at each moment, and its pose.

import { mix, smooth, smoothstep, type Rig } from "./actions";

export const fidgetNames = ["look", "stretch", "scratch", "shift", "tap", "cape", "inspect"] as const;
export type FidgetName = (typeof fidgetNames)[number];

/** Length, fade-in and fade-out of each gesture, in seconds. */
export const fidgetTimes: Readonly<Record<FidgetName, { seconds: number; rise: number; fall: number }>> = {
  look: { seconds: 3.4, rise: 0.45, fall: 0.55 },
  stretch: { seconds: 2.7, rise: 0.75, fall: 0.8 },
  scratch: { seconds: 2.3, rise: 0.4, fall: 0.45 },
  shift: { seconds: 3.2, rise: 0.7, fall: 0.8 },
  tap: { seconds: 2.1, rise: 0.3, fall: 0.35 },
  cape: { seconds: 2.3, rise: 0.45, fall: 0.6 },
  inspect: { seconds: 2.8, rise: 0.45, fall: 0.5 },
};

export function isFidgetName(name: string): name is FidgetName {
  return (fidgetNames as readonly string[]).includes(name);
}

/**
 * The next gesture. Without a preview choice: a random one other than the
 * previous one. With the preview flag: the named one, or the list in order
 * (empty flag). "cape" needs a cape on the back either way; null when
 * nothing fits.
 */
export function nextFidget(
  previous: FidgetName | null,
  wearsCape: boolean,
  flag: string | null,
  random: () => number,
): FidgetName | null {
  const allowed = (name: FidgetName) => name !== "cape" || wearsCape;
  if (flag !== null && flag !== "") return isFidgetName(flag) && allowed(flag) ? flag : null;
  if (flag === "") {
    const start = previous === null ? 0 : fidgetNames.indexOf(previous) + 1;
    for (let step = 0; step < fidgetNames.length; step += 1) {
      const name = fidgetNames[(start + step) % fidgetNames.length]!;
      if (allowed(name)) return name;
    }
    return null;
  }
  const choices = fidgetNames.filter((name) => name !== previous && allowed(name));
  return choices[Math.min(choices.length - 1, Math.floor(random() * choices.length))] ?? null;
}

/** How strongly a gesture shows `elapsed` seconds in, with the input fade-out factor `fade` (1 = none). */
export function fidgetWeight(name: FidgetName, elapsed: number, fade: number): number {
  const { seconds, rise, fall } = fidgetTimes[name];
  return smooth(elapsed / rise) * smooth((seconds - elapsed) / fall) * smooth(fade);
}

/** Poses the gesture on the figure with side s (±1, +1 = left), weight w and elapsed time e. */
export function poseFidget(rig: Rig, name: FidgetName, s: number, w: number, e: number): void {
  const { head, figure, leftArm, rightArm } = rig;
  switch (name) {
    case "look": {
      const target = mix(0.8 * s, -0.65 * s, smoothstep(1.35, 1.8, e));
      head.rotation.y = mix(head.rotation.y, target, w);
      head.rotation.x -= 0.06 * w;
      figure.rotation.y += target * 0.18 * w;
      return;
    }
    case "stretch": {
      const wobble = 0.04 * Math.sin(21 * e);
      rightArm.rotation.z = mix(rightArm.rotation.z, -2.95 + wobble, w);
      leftArm.rotation.z = mix(leftArm.rotation.z, 2.95 - wobble, w);
      rightArm.rotation.x = mix(rightArm.rotation.x, -0.25, w);
      leftArm.rotation.x = mix(leftArm.rotation.x, -0.25, w);
      head.rotation.x -= 0.3 * w;
      figure.rotation.x -= 0.07 * w;
      figure.position.y += 0.4 * w;
      return;
    }
    case "scratch":
      rightArm.rotation.x = mix(rightArm.rotation.x, -2.75 + 0.07 * Math.sin(22 * e), w);
      rightArm.rotation.z = mix(rightArm.rotation.z, 0.32, w);
      head.rotation.z += 0.1 * w;
      head.rotation.x += 0.08 * w;
      return;
    case "shift": {
      const q = 0.055 * s * w;
      figure.rotation.z += q;
      figure.position.x -= 16 * Math.sin(q);
      head.rotation.z -= 0.8 * q;
      leftArm.rotation.z -= q;
      rightArm.rotation.z -= q;
      const leg = s > 0 ? rig.leftLeg : rig.rightLeg;
      leg.rotation.z += 0.1 * s * w;
      leg.rotation.x -= 0.08 * w;
      return;
    }
    case "tap":
      rig.rightLeg.rotation.x -= Math.abs(Math.sin(2.5 * Math.PI * e)) * 0.2 * w;
      leftArm.rotation.x += 0.28 * w;
      rightArm.rotation.x += 0.28 * w;
      head.rotation.x += 0.12 * w;
      return;
    case "cape": {
      head.rotation.y = mix(head.rotation.y, s, w);
      figure.rotation.y += 0.38 * s * w;
      const arm = s > 0 ? leftArm : rightArm;
      arm.rotation.x += 0.55 * w;
      arm.rotation.z += 0.15 * s * w;
      return;
    }
    case "inspect":
      rightArm.rotation.x = mix(rightArm.rotation.x, -1.25, w);
      rightArm.rotation.z = mix(rightArm.rotation.z, 0.28, w);
      rightArm.rotation.y += 0.5 * Math.sin(3.2 * e) * w;
      head.rotation.y = mix(head.rotation.y, -0.28, w);
      head.rotation.x += 0.42 * w;
      return;
  }
}
