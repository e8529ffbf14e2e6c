// The timing of a scrambled heading: nothing resolves for the first 140 ms,
// then one more character every 55 ms, left to right.

export const scrambleGlyphs = Array.from("▖▗▘▙▚▛▜▝▞▟█▓▒░");
export const scrambleWaitMs = 140;
export const scrambleStepMs = 55;
export const scrambleRedrawMs = 45;

/** How many characters have resolved `elapsed` ms after the start. */
export function resolvedCount(elapsed: number, length: number): number {
  return Math.min(length, Math.max(0, Math.floor((elapsed - scrambleWaitMs) / scrambleStepMs)));
}

export function randomGlyph(random: () => number = Math.random): string {
  return scrambleGlyphs[Math.floor(random() * scrambleGlyphs.length) % scrambleGlyphs.length];
}
