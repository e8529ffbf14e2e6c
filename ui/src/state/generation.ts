// A generation counter: a request remembers the generation it was sent in and
// its reply counts only while no later request raised the counter.

export interface Generation {
  /** Starts a new generation and returns it. */
  raise(): number;
  /** The generation now in force, without starting a new one. */
  current(): number;
  isCurrent(generation: number): boolean;
}

export function createGeneration(): Generation {
  let value = 0;
  return {
    raise: () => ++value,
    current: () => value,
    isCurrent: (generation) => generation === value,
  };
}
