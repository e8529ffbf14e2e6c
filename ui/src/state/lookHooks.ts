// What the state asks of the look (frame pacing, the drawing-rate probe and the
// theme transition). The root hands in the real ones; the defaults do nothing,
// so the state works without them and tests can record the calls.

export interface LookHooks {
  /** Passes the low-spec setting on to the frame pacer. */
  setLowSpec(on: boolean): void;
  /** Starts the drawing-rate probe; `report` gets a low rate at most once. Returns its stop function. */
  fpsProbe(report: (fps: number) => void): () => void;
  /** Plays the theme transition from (x, y) and calls `done` once the screen is covered. */
  pixelSwap(theme: string, x: number, y: number, done: () => void): void;
}

export const quietLook: LookHooks = {
  setLowSpec: () => {},
  fpsProbe: () => () => {},
  pixelSwap: (_theme, _x, _y, done) => done(),
};
