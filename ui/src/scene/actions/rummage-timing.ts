// When each beat of the rummage play happens, in seconds. Keys from `iconAt`
// down to `endsAfter` count from the search end.

export const rummageTiming = {
  layEach: 0.09,
  layFor: 0.22,
  arriveAt: 0.35,
  arriveFor: 1.2,
  lidOpenAt: 1.55,
  lidOpenFor: 0.3,
  bendAt: 1.45,
  bendFor: 0.45,
  searchFrom: 1.85,
  minSearch: 1.3,
  poseSearch: 2.6,
  riseFor: 0.5,
  iconAt: 0.1,
  iconFor: 0.28,
  sparkleAt: 0.32,
  lidCloseAt: 0.25,
  lidCloseFor: 0.3,
  hopAt: 0.5,
  hopFor: 0.38,
  waveAt: 0.45,
  leaveAt: 1,
  leaveFor: 1.4,
  putAwayAt: 2.3,
  putAwayFor: 0.35,
  clearAt: 2.4,
  endsAfter: 2.95,
  restAfter: 1.4,
} as const;

/** The moment of the search shown as the one frame in still mode. */
export const STILL_RUMMAGE_TIME = 2.85;

/** How long the yard takes to fade out once another action is shown. */
export const YARD_FADE = 0.3;
