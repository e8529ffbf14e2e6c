// The fourteen avatar actions and how each is driven: five are the skin
// library's own animations, nine are poses written here as functions of time.

export const actionNames = [
  "idle",
  "walk",
  "run",
  "wave",
  "cheer",
  "dance",
  "crouch",
  "sit",
  "rummage",
  "hit",
  "swim",
  "fly",
  "flaunt",
  "elytra",
] as const;

export type ActionName = (typeof actionNames)[number];

export type LibraryActionName = "idle" | "walk" | "wave" | "crouch" | "hit";
export type PoseActionName = Exclude<ActionName, LibraryActionName>;

/** One of the library's animation classes and the way the avatar sets it up. */
export interface LibraryAction {
  /** The animation the action plays: IdleAnimation, WalkingAnimation or HitAnimation. */
  base: "idle" | "walking" | "hit";
  speed: number;
  /** An animation laid over the base: WaveAnimation ("right") or CrouchAnimation. */
  overlay?: "wave" | "crouch";
  /** The crouch is shown progressively and run once, so the figure stays down. */
  once?: boolean;
}

export const libraryActions: Readonly<Record<LibraryActionName, LibraryAction>> = {
  idle: { base: "idle", speed: 0.8 },
  walk: { base: "walking", speed: 0.9 },
  wave: { base: "idle", speed: 0.8, overlay: "wave" },
  crouch: { base: "idle", speed: 0.8, overlay: "crouch", once: true },
  hit: { base: "hit", speed: 1.15 },
};

export function isActionName(name: string): name is ActionName {
  return (actionNames as readonly string[]).includes(name);
}

export function isLibraryAction(name: ActionName): name is LibraryActionName {
  return Object.hasOwn(libraryActions, name);
}

export function isPoseAction(name: ActionName): name is PoseActionName {
  return !isLibraryAction(name);
}
