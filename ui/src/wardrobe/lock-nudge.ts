// The lock note's nudge when a full library refuses a send.

import { replayAnimation } from "../effects/replayed-animation";

export function nudgeLockNote(reduced: boolean): void {
  const note = document.getElementById("capeLockNote");
  if (!note) return;
  if (reduced) {
    replayAnimation(note, "nudge", [{ opacity: 0.45 }, { opacity: 1 }], { duration: 360, easing: "linear" });
    return;
  }
  replayAnimation(note, "nudge", [0, -6, 5, -3, 1, 0].map((x) => ({ translate: `${x}px 0` })), {
    duration: 420,
    easing: "ease-out",
  });
}
