// The frame-gap rule every canvas loop of the page obeys: an unfocused window
// draws at most about 12 frames a second, low-spec mode at most about 30, and
// a window the shell reports hidden or minimised draws nothing. Where WebGL
// rasterises on the processor every loop draws at most about 30 frames a
// second (5 in low-spec mode), loops at rest (a least gap of their own) about
// 3 (2 in low-spec mode), and an unfocused window one frame a second: there
// every frame costs a good part of a core, and nothing the player does waits
// for a resting scene. Loops with the
// same gap draw in the same animation frame, so the glass over them is
// composed once per beat rather than once per loop.

export interface FramePacer {
  /** The least gap (ms) between two drawn frames of a loop whose own least gap is `own`. */
  gap(own: number): number;
  /** True while the window has no focus. */
  readonly away: boolean;
  readonly lowSpec: boolean;
  /** True where WebGL draws in software (the shell says so). */
  readonly software: boolean;
  /** True while the window is hidden or minimised: no loop draws. */
  readonly resting: boolean;
  /**
   * True when a loop of least gap `own`, last drawn at `last` (null: not yet),
   * may draw in the animation frame of time `now`. Every loop asks this once
   * per frame; those of one gap share their beat.
   */
  due(own: number, now: number, last: number | null): boolean;
  /**
   * Milliseconds from `now` until `due` can next answer true for that loop (0:
   * now), Infinity while no loop draws; what `paced-frames` sleeps on.
   */
  wait(own: number, now: number, last: number | null): number;
  /** What the shell reports of the window; absent fields keep their value. */
  setWindowState(state: { focused?: boolean; visible?: boolean; minimized?: boolean }): void;
  /** Calls `listener` whenever `away`, `resting` or `lowSpec` changes; answers the removal. */
  onChange(listener: () => void): () => void;
  /** Turns low-spec mode on or off, with the root attribute `data-lowspec`. */
  setLowSpec(on: boolean): void;
}

const AWAY_GAP_MS = 1000 / 12;
const LOW_SPEC_GAP_MS = 32;
const SOFTWARE_GAP_MS = 32;
const SOFTWARE_LOW_SPEC_MOVING_GAP_MS = 200;
const SOFTWARE_RESTING_GAP_MS = 300;
const SOFTWARE_LOW_SPEC_GAP_MS = 500;
const SOFTWARE_AWAY_GAP_MS = 1000;

/** The event the shell raises on the window when its state changes (maximized, minimized, focused, visible). */
export const WINDOW_STATE_EVENT = "tesk:window-state";

export interface PacerEnv {
  /** Where the focus and blur events of the window arrive, and the shell's state event; null for none. */
  focusTarget: Pick<EventTarget, "addEventListener"> | null;
  /** The focus state at the start. */
  focused: boolean;
  root: HTMLElement | null;
  /** WebGL draws in software here. */
  software?: boolean;
}

/** The least gap between two frames of one beat, against a frame clock a little early. */
const BEAT_SLACK_MS = 1;

export function createFramePacer(env: PacerEnv): FramePacer {
  let focused = env.focused;
  // The shell's word on the window, where there is a shell.
  let shellFocused = true;
  let visible = true;
  let minimized = false;
  let lowSpec = false;
  const software = env.software ?? false;
  const listeners = new Set<() => void>();
  const beats = new Map<number, number>();
  const away = () => !focused || !shellFocused;
  const resting = () => !visible || minimized;
  // The root says so too, so that the style sheet can hold its animations.
  const mark = () => env.root?.toggleAttribute("data-rest", resting());
  const changed = (update: () => void) => {
    const before = [away(), resting(), lowSpec];
    update();
    if (before[0] === away() && before[1] === resting() && before[2] === lowSpec) return;
    mark();
    for (const listener of [...listeners]) listener();
  };
  const softwareGap = (own: number) => {
    if (!software) return 0;
    if (away()) return SOFTWARE_AWAY_GAP_MS;
    if (own <= 0) return lowSpec ? SOFTWARE_LOW_SPEC_MOVING_GAP_MS : SOFTWARE_GAP_MS;
    return lowSpec ? SOFTWARE_LOW_SPEC_GAP_MS : SOFTWARE_RESTING_GAP_MS;
  };
  const gap = (own: number) =>
    Math.max(own, away() ? AWAY_GAP_MS : 0, lowSpec ? LOW_SPEC_GAP_MS : 0, softwareGap(own));
  env.focusTarget?.addEventListener("focus", () => changed(() => (focused = true)));
  env.focusTarget?.addEventListener("blur", () => changed(() => (focused = false)));
  env.focusTarget?.addEventListener(WINDOW_STATE_EVENT, (event) => {
    const detail = (event as CustomEvent<Record<string, unknown> | null>).detail ?? {};
    const flag = (value: unknown) => (typeof value === "boolean" ? value : undefined);
    pacer.setWindowState({
      focused: flag(detail.focused),
      visible: flag(detail.visible),
      minimized: flag(detail.minimized),
    });
  });
  mark();
  const pacer: FramePacer = {
    gap,
    get away() {
      return away();
    },
    get lowSpec() {
      return lowSpec;
    },
    get software() {
      return software;
    },
    get resting() {
      return resting();
    },
    due(own, now, last) {
      if (resting()) return false;
      const least = gap(own);
      if (least <= 0) return true;
      const beat = beats.get(least);
      if (beat === now) return true;
      if (last !== null && now - last < least - BEAT_SLACK_MS) return false;
      if (beat !== undefined && now > beat && now - beat < least - BEAT_SLACK_MS) return false;
      beats.set(least, now);
      return true;
    },
    wait(own, now, last) {
      if (resting()) return Infinity;
      const least = gap(own);
      const beat = beats.get(least);
      if (least <= 0 || beat === now) return 0;
      let next = last === null ? now : last + least - BEAT_SLACK_MS;
      if (beat !== undefined && beat < now) next = Math.max(next, beat + least - BEAT_SLACK_MS);
      return Math.max(0, next - now);
    },
    setWindowState(state) {
      changed(() => {
        if (typeof state.focused === "boolean") shellFocused = state.focused;
        if (typeof state.visible === "boolean") visible = state.visible;
        if (typeof state.minimized === "boolean") minimized = state.minimized;
      });
    },
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setLowSpec(on) {
      changed(() => (lowSpec = on));
      if (on) env.root?.setAttribute("data-lowspec", "");
      else env.root?.removeAttribute("data-lowspec");
    },
  };
  return pacer;
}

function pageEnv(): PacerEnv {
  if (typeof window === "undefined" || typeof document === "undefined") {
    return { focusTarget: null, focused: true, root: null };
  }
  const shell = (window as { __TESK_SHELL__?: { softwareGl?: unknown } }).__TESK_SHELL__;
  return {
    focusTarget: window,
    focused: document.hasFocus(),
    root: document.documentElement,
    software: shell?.softwareGl === true,
  };
}

/** The page's one pacer, following the window's focus. */
export const framePacer: FramePacer = createFramePacer(pageEnv());
