// The state of one rummage play: its clock, whether it stands for a running
// task, how that task ended, and the one-off cues that fire along the way.

import type { Rig } from "./rig";
import { rummageHead, rummagePose } from "./rummage-pose";
import { rummageTiming as beat, STILL_RUMMAGE_TIME } from "./rummage-timing";

export type RummageOutcome = "found" | "empty";

/** arrive: the track is laid and the cart rolls in; search: bent over the chest until the
 *  search end; finish: the reveal and the cart leaving; over: the play has ended (a picked
 *  rummage rests here before its next round). */
export type RummagePhase = "arrive" | "search" | "finish" | "over";

export type RummageCue =
  | { kind: "sparkles"; count: number }
  | { kind: "capeKick"; strength: number };

const SEARCH_START = beat.searchFrom;
const TASK_SEARCH_END = beat.searchFrom + beat.minSearch;
const PICKED_SEARCH_END = beat.searchFrom + beat.poseSearch;

export class RummageRun {
  /** Sequence time in seconds. */
  time = 0;
  /** Sequence time at which the task ended; null while it runs (or for a picked rummage). */
  releasedAt: number | null = null;
  found = true;
  task = false;
  /** A task was asked for after this round's search: the next round is a task. */
  nextAsTask = false;
  private sparkled = false;
  private hopped = false;
  private putAway = false;

  /** `still`: one fixed frame of the search, no clock, no cues. */
  constructor(private readonly still: boolean) {}

  start(asTask: boolean): void {
    this.time = this.still ? STILL_RUMMAGE_TIME : 0;
    this.releasedAt = null;
    this.found = true;
    this.task = asTask;
    this.nextAsTask = false;
    this.sparkled = false;
    this.hopped = false;
    this.putAway = false;
  }

  /** Ends the task the play stands for; only the first release of a task counts. A pending
   *  wish to turn the next round into a task is dropped, since that task is over too. */
  release(outcome: RummageOutcome): boolean {
    this.nextAsTask = false;
    if (!this.task || this.releasedAt !== null) return false;
    this.releasedAt = this.time;
    this.found = outcome === "found";
    return true;
  }

  /** A task starts while a picked rummage plays: it becomes the task while still searching,
   *  otherwise its next round will be. */
  requestTask(): void {
    if (this.task) return;
    if (this.time < this.searchEnd) this.task = true;
    else this.nextAsTask = true;
  }

  /** Moves the clock on; true when a picked rummage began its next round (repaint the block). */
  advance(dt: number): boolean {
    if (this.still) return false;
    this.time += dt;
    if (!this.task && this.time >= this.end + beat.restAfter) {
      this.start(this.nextAsTask);
      return true;
    }
    return false;
  }

  /** The search end E: open-ended until a task is released, then at least the minimum search. */
  get searchEnd(): number {
    if (!this.task) return PICKED_SEARCH_END;
    if (this.releasedAt === null) return Infinity;
    return Math.max(TASK_SEARCH_END, this.releasedAt);
  }

  get end(): number {
    return this.searchEnd + beat.endsAfter;
  }

  get phase(): RummagePhase {
    if (this.time < SEARCH_START) return "arrive";
    if (this.time < this.searchEnd) return "search";
    if (this.time < this.end) return "finish";
    return "over";
  }

  /** A task play that must not be left yet. In still mode the clock stands, so a released
   *  task counts as done at once instead of holding the figure forever. */
  get taskRunning(): boolean {
    if (!this.task) return false;
    if (this.still) return this.releasedAt === null;
    return this.time < this.end;
  }

  /** Poses the body for the current moment (after the rest pose). */
  pose(rig: Rig): void {
    rummagePose(rig, this.time, this.searchEnd, this.found);
  }

  /** Poses the head; call after the avatar's own head look. */
  poseHead(rig: Rig): void {
    rummageHead(rig, this.time, this.searchEnd, this.found);
  }

  /** The cues whose moment has come since the last call, each once per round. */
  cues(): RummageCue[] {
    const fired: RummageCue[] = [];
    const e = this.searchEnd;
    if (this.still || !this.found || !Number.isFinite(e)) return fired;
    if (!this.sparkled && this.time >= e + beat.sparkleAt) {
      this.sparkled = true;
      fired.push({ kind: "sparkles", count: 26 }, { kind: "capeKick", strength: 2.2 });
    }
    if (!this.hopped && this.time >= e + beat.hopAt) {
      this.hopped = true;
      fired.push({ kind: "capeKick", strength: 2.4 });
    }
    if (!this.putAway && this.time >= e + beat.putAwayAt + 0.7 * beat.putAwayFor) {
      this.putAway = true;
      fired.push({ kind: "sparkles", count: 10 });
    }
    return fired;
  }
}
