// The frame-gap rule every canvas loop of the page obeys: an unfocused window
// draws at most about 12 frames a second, low-spec mode at most about 30.

export interface FramePacer {
  /** The least gap (ms) between two drawn frames of a loop whose own least gap is `own`. */
  gap(own: number): number;
  /** True while the window has no focus. */
  readonly away: boolean;
  readonly lowSpec: boolean;
  /** Turns low-spec mode on or off, with the root attribute `data-lowspec`. */
  setLowSpec(on: boolean): void;
}

const AWAY_GAP_MS = 1000 / 12;
const LOW_SPEC_GAP_MS = 32;

export interface PacerEnv {
  /** Where the focus and blur events of the window arrive; null for none. */
  focusTarget: Pick<EventTarget, "addEventListener"> | null;
  /** The focus state at the start. */
  focused: boolean;
  root: HTMLElement | null;
}

export function createFramePacer(env: PacerEnv): FramePacer {
  let away = !env.focused;
  let lowSpec = false;
  env.focusTarget?.addEventListener("focus", () => (away = false));
  env.focusTarget?.addEventListener("blur", () => (away = true));
  return {
    gap: (own) => Math.max(own, away ? AWAY_GAP_MS : 0, lowSpec ? LOW_SPEC_GAP_MS : 0),
    get away() {
      return away;
    },
    get lowSpec() {
      return lowSpec;
    },
    setLowSpec(on) {
      lowSpec = on;
      if (on) env.root?.setAttribute("data-lowspec", "");
      else env.root?.removeAttribute("data-lowspec");
    },
  };
}

function pageEnv(): PacerEnv {
  if (typeof window === "undefined" || typeof document === "undefined") {
    return { focusTarget: null, focused: true, root: null };
  }
  return { focusTarget: window, focused: document.hasFocus(), root: document.documentElement };
}

/** The page's one pacer, following the window's focus. */
export const framePacer: FramePacer = createFramePacer(pageEnv());
