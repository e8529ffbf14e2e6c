// Whether decorative motion runs. Inside the application state this is its
// `still` flag; a control drawn outside the providers falls back to the same
// rule (the preview flag `still` or the system's reduced-motion preference).

import { useApp } from "../state/AppProvider";
import { previewFlags } from "../service/preview-flags";

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Still mode outside React: the preview flag or the system preference. */
export function pageStill(): boolean {
  return previewFlags.still || prefersReducedMotion();
}

export function useStill(): boolean {
  try {
    return useApp().still;
  } catch {
    return pageStill();
  }
}
