// The timing of a hold button, apart from its element: the phases, the fill
// share running up over the hold time (with a backup timer in case animation
// frames stall), completion, and the run-back to 0 after a release.

import { createFrameLoop } from "../look/frame-loop";

export type HoldPhase = "idle" | "holding" | "done";

export interface HoldHost {
  readonly holdMs: number;
  /** The fill share changed (0..1). */
  share(value: number): void;
  phase(value: HoldPhase): void;
  /** A release so early that the button shakes. */
  shake(): void;
  /** The hold completed; the button stays done only when this resolves to true. */
  held(): unknown;
}

export interface HoldController {
  readonly phase: HoldPhase;
  readonly share: number;
  /** Starts holding when idle; answers whether it did. */
  start(): boolean;
  /** Ends a hold before completion; an early release may shake the button. */
  release(mayShake: boolean): void;
  /** Ends a hold before completion without the shake. */
  cancel(): void;
  /** The button goes away: stops every timer and frame. */
  dispose(): void;
  /** The button is back (mounted again). */
  revive(): void;
}

export const releaseMs = 260;
export const shakeUnderMs = 250;
const backupExtraMs = 100;
const completionSlackMs = 50;

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;
const linear = (t: number) => t;

interface Run {
  from: number;
  to: number;
  start: number;
  duration: number;
  ease: (t: number) => number;
}

export function createHoldController(host: () => HoldHost): HoldController {
  let phase: HoldPhase = "idle";
  let share = 0;
  let pressAt = 0;
  let run: Run | null = null;
  let backup: ReturnType<typeof setTimeout> | undefined;
  let alive = true;

  const now = () => performance.now();

  const setPhase = (next: HoldPhase) => {
    phase = next;
    host().phase(next);
  };

  const setShare = (value: number) => {
    share = value;
    host().share(value);
  };

  const stopRun = () => {
    run = null;
    loop.stop();
  };

  const stopBackup = () => {
    if (backup !== undefined) clearTimeout(backup);
    backup = undefined;
  };

  // The fill follows the clock the hold is timed by, not the frame's time stamp.
  const loop = createFrameLoop(() => {
    if (!run) return false;
    const progress = Math.min(Math.max((now() - run.start) / run.duration, 0), 1);
    setShare(run.from + (run.to - run.from) * run.ease(progress));
    if (progress < 1) return true;
    run = null;
    if (phase === "holding") complete();
    return run !== null;
  });

  const runTo = (to: number, duration: number, ease: (t: number) => number) => {
    stopRun();
    run = { from: share, to, start: now(), duration, ease };
    loop.start();
  };

  const backToIdle = () => {
    stopBackup();
    setPhase("idle");
    runTo(0, releaseMs, easeOutCubic);
  };

  function complete() {
    if (phase !== "holding" || now() - pressAt < host().holdMs - completionSlackMs) return;
    stopRun();
    stopBackup();
    setShare(1);
    setPhase("done");
    const undo = () => {
      if (alive && phase === "done") backToIdle();
    };
    let result: unknown;
    try {
      result = host().held();
    } catch {
      undo();
      return;
    }
    Promise.resolve(result).then((value) => value !== true && undo(), undo);
  }

  const end = (mayShake: boolean) => {
    if (phase !== "holding") return;
    const early = now() - pressAt < shakeUnderMs;
    backToIdle();
    if (mayShake && early) host().shake();
  };

  return {
    get phase() {
      return phase;
    },
    get share() {
      return share;
    },
    start() {
      if (phase !== "idle") return false;
      const { holdMs } = host();
      pressAt = now();
      setPhase("holding");
      runTo(1, holdMs, linear);
      backup = setTimeout(complete, holdMs + backupExtraMs);
      return true;
    },
    release: (mayShake) => end(mayShake),
    cancel: () => end(false),
    dispose() {
      alive = false;
      stopRun();
      stopBackup();
      if (phase === "holding") phase = "idle";
    },
    revive() {
      alive = true;
    },
  };
}
