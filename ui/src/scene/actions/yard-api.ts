// The three.js side of the rummage yard as the avatar sees it.

import type { Group, Object3D } from "three";

export interface RummageYard {
  /** Track, cart and shadows; added to the player wrapper so it turns with the figure. */
  group: Group;
  /** The found block; the avatar adds it to the right arm. */
  icon: Object3D;
  /** Poses every prop for sequence time T, search end E, the outcome and the yard weight. */
  place(time: number, searchEnd: number, found: boolean, weight: number): void;
  /** Repaints the found block in this colour (a CSS colour; the default green when empty). */
  paintIcon(colour: string | null): void;
  dispose(): void;
}

export interface RummageYardOptions {
  /** The launcher's mark drawn on the block; white is painted from its alpha. */
  logo?: string;
}
