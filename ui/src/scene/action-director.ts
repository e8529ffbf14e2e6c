// Which action the figure shows: the launcher's task first, then sitting down
// when it has been left alone, else the action the player picked. Switches
// wait for a running task rummage to finish and for the hold of a short task.

import type { ActionName } from "./actions";
import type { TaskAction } from "./avatar-task";
import { blendLength } from "./motion";

/** A short task action (the run of an update download) shows at least this long. */
export const TASK_HOLD_MS = 1100;
export const BORED_AFTER_MS = 45000;

export interface DirectorContext {
  /** The frame loop runs. */
  active: boolean;
  /** The wardrobe is open. */
  studio: boolean;
  /** A task rummage still plays; it always plays to its end. */
  rummageTaskRunning: boolean;
}

export interface ActionSwitch {
  from: ActionName;
  to: ActionName;
  /** Seconds the switch blends over. */
  blend: number;
  /** The new action is the launcher's task. */
  asTask: boolean;
}

export class ActionDirector {
  requested: ActionName;
  task: TaskAction | null = null;
  bored = false;
  shown: ActionName;
  private holdUntil = 0;
  private lastInput: number;

  constructor(
    requested: ActionName,
    now: number,
    private readonly options: { boredAfter: number; still: boolean },
  ) {
    this.requested = requested;
    this.shown = requested;
    this.lastInput = now;
  }

  desired(): ActionName {
    if (this.task) return this.task;
    if (this.bored) return "sit";
    return this.requested;
  }

  /** A new picked action; answers whether it changed (which also ends boredom). */
  request(name: ActionName): boolean {
    if (name === this.requested) return false;
    this.requested = name;
    this.bored = false;
    return true;
  }

  /** Any input of the player: the quiet time starts again and a bored figure stands up. */
  input(now: number): void {
    this.lastInput = now;
    this.bored = false;
  }

  /** Ends boredom without counting as input (the wardrobe opened). */
  wake(): void {
    this.bored = false;
  }

  /** Sits the figure down once it has been left alone long enough; true when it just got bored. */
  checkBoredom(now: number, context: DirectorContext): boolean {
    if (this.bored || this.task || this.requested !== "idle") return false;
    if (context.studio || !context.active || this.options.still) return false;
    if (now - this.lastInput < this.options.boredAfter) return false;
    this.bored = true;
    return true;
  }

  /** Switches to the desired action when allowed; the switch made, or null. */
  evaluate(now: number, context: DirectorContext): ActionSwitch | null {
    const to = this.desired();
    if (to === this.shown || now < this.holdUntil || context.rummageTaskRunning) return null;
    const from = this.shown;
    this.shown = to;
    const asTask = this.task === to;
    if (asTask && to !== "rummage" && !this.options.still) this.holdUntil = now + TASK_HOLD_MS;
    return { from, to, blend: blendLength(from, to), asTask };
  }
}
