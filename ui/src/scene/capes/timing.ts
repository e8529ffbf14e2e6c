// The cape's clocks and levels as pure functions: which strip frame shows,
// the order in which texels burn, the elytra swap and the cues of the routines.

import { clamp, mix, ramp } from "../actions/math";

/** Arrival and removal both take this long. */
export const DISSOLVE_SECONDS = 0.34;
/** The cape and the wings trade places over this long outside the elytra routine. */
export const SWAP_SECONDS = 0.32;
export const DEFAULT_EDGE = "#ff6a3c";
/** The accent used for removals when the page has none. */
export const FALLBACK_ACCENT = "#5fe08f";

export const capeKicks = { setCape: 5.2, breakCape: 3.4, celebrateCape: 3.6 } as const;

/** The strip frame to show `elapsed` ms into the loop; delays in hundredths of a second. */
export function frameAt(delays: readonly number[], elapsed: number): number {
  const total = delays.reduce((sum, delay) => sum + delay * 10, 0);
  if (total <= 0) return 0;
  let rest = ((elapsed % total) + total) % total;
  for (let frame = 0; frame < delays.length; frame++) {
    rest -= delays[frame]! * 10;
    if (rest < 0) return frame;
  }
  return delays.length - 1;
}

function fract(x: number): number {
  return x - Math.floor(x);
}

/** The burn order of the texel at (u, v): low at the hem, high at the shoulders, with grain. */
export function capeOrder(u: number, v: number): number {
  const column = Math.floor(64 * u);
  const row = Math.floor(32 * (1 - v));
  const grain = fract(Math.sin(column * 12.9898 + row * 78.233) * 43758.5453);
  const height = clamp((row - 1) / 16, 0, 1);
  return mix(grain, 1 - height, 0.55);
}

/** Vanish levels during the elytra routine at phase u (seconds into its 8 s loop): 0 shown, 1 gone. */
export function elytraLevels(u: number): { cape: number; wings: number } {
  return {
    cape: ramp(u, 0.7, 0.75) * (1 - ramp(u, 5.95, 0.75)),
    wings: 1 - ramp(u, 0.95, 0.75) * (1 - ramp(u, 5.8, 0.75)),
  };
}

/** One step of a vanish level towards its target outside the routine. */
export function swapStep(level: number, target: number, dt: number, still: boolean): number {
  if (still) return target;
  const step = dt / SWAP_SECONDS;
  return level < target ? Math.min(target, level + step) : Math.max(target, level - step);
}

/** The cape rows the erosion band throws bits from at this level (the band climbs as the cape burns). */
export function erosionRows(level: number): [number, number] {
  const n = clamp(Math.round((1 - (level - 0.225) / 0.55) * 16), 0, 15);
  return [n - 3, n + 2];
}

export type CueEffect =
  | { kind: "edge" }
  | { kind: "burst"; count: number; rows: [number, number]; spread: number; onlyVisible: boolean }
  | { kind: "kick"; strength: number };

interface Cue {
  action: "elytra" | "flaunt";
  name: string;
  at: number;
  effects: CueEffect[];
}

const cues: Cue[] = [
  { action: "elytra", name: "start", at: 0, effects: [{ kind: "edge" }] },
  {
    action: "elytra",
    name: "cape goes",
    at: 0.75,
    effects: [{ kind: "burst", count: 24, rows: [9, 15], spread: 10, onlyVisible: false }, { kind: "kick", strength: 1.6 }],
  },
  { action: "elytra", name: "cape forms", at: 6.05, effects: [{ kind: "burst", count: 12, rows: [0, 8], spread: 8, onlyVisible: false }] },
  { action: "elytra", name: "cape back", at: 6.7, effects: [{ kind: "kick", strength: 3 }] },
  { action: "flaunt", name: "twirled", at: 3.59, effects: [{ kind: "burst", count: 14, rows: [0, 15], spread: 12, onlyVisible: true }] },
];

/**
 * Fires each cue of a routine once per cycle, also when a slow frame jumps
 * over its moment; a new cycle or another action starts the memory afresh.
 */
export class CueMemory {
  private cycle = -1;
  private action = "";
  private fired = new Set<string>();

  reset(): void {
    this.cycle = -1;
    this.action = "";
    this.fired.clear();
  }

  due(action: string, cycle: number, phase: number): CueEffect[] {
    if (action !== this.action || cycle !== this.cycle) {
      this.action = action;
      this.cycle = cycle;
      this.fired.clear();
    }
    const effects: CueEffect[] = [];
    for (const cue of cues) {
      if (cue.action !== action || phase < cue.at || this.fired.has(cue.name)) continue;
      this.fired.add(cue.name);
      effects.push(...cue.effects);
    }
    return effects;
  }
}
