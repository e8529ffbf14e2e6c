// A small seeded random source, so every run of the render draws the same room.

/** Numbers in 0..1 from a 32-bit seed (mulberry32). */
export function seeded(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.range = (low, high) => low + (high - low) * next();
  next.int = (low, high) => Math.floor(low + (high - low + 1) * next());
  next.pick = (list) => list[Math.floor(next() * list.length)];
  return next;
}

/** A colour "#rrggbb" scaled by `k` and nudged by `jitter` per channel, as [r, g, b] in 0..255. */
export function shade(hex, k = 1, jitter = [0, 0, 0]) {
  const value = parseInt(hex.slice(1), 16);
  const channels = [(value >> 16) & 255, (value >> 8) & 255, value & 255];
  return channels.map((c, i) => Math.max(0, Math.min(255, Math.round(c * k + jitter[i]))));
}
