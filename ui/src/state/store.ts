// A minimal observable holder: the providers hand its value to React through
// useSyncExternalStore, and tests read it without React.

export interface Observable<T> {
  getSnapshot(): T;
  subscribe(listener: () => void): () => void;
}

export interface Listeners {
  add(listener: () => void): () => void;
  notify(): void;
}

export function createListeners(): Listeners {
  const listeners = new Set<() => void>();
  return {
    add(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    notify() {
      for (const listener of [...listeners]) listener();
    },
  };
}

/** Timers that a store cancels all at once when it is disposed. */
export interface TimerBag {
  timeout(run: () => void, ms: number): ReturnType<typeof setTimeout>;
  interval(run: () => void, ms: number): ReturnType<typeof setInterval>;
  clear(handle: ReturnType<typeof setTimeout> | null | undefined): void;
  clearAll(): void;
}

export function createTimerBag(): TimerBag {
  const timeouts = new Set<ReturnType<typeof setTimeout>>();
  const intervals = new Set<ReturnType<typeof setInterval>>();
  return {
    timeout(run, ms) {
      const handle = setTimeout(() => {
        timeouts.delete(handle);
        run();
      }, ms);
      timeouts.add(handle);
      return handle;
    },
    interval(run, ms) {
      const handle = setInterval(run, ms);
      intervals.add(handle);
      return handle;
    },
    clear(handle) {
      if (handle === null || handle === undefined) return;
      clearTimeout(handle);
      clearInterval(handle);
      timeouts.delete(handle);
      intervals.delete(handle);
    },
    clearAll() {
      for (const handle of timeouts) clearTimeout(handle);
      for (const handle of intervals) clearInterval(handle);
      timeouts.clear();
      intervals.clear();
    },
  };
}
