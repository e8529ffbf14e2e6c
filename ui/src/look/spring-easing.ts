// A damped spring written as a CSS "linear(...)" easing with its duration, so
// style transitions can move like the page's springs.

const GRID = 0.01;
const LIMIT = 4;
const POINTS = 48;

/** [the CSS easing, the duration in ms] of a spring with this stiffness and damping. */
export function springEasing(stiffness: number, damping: number): [string, number] {
  const w = Math.sqrt(stiffness);
  const z = damping / (2 * w);
  const wd = w * Math.sqrt(1 - z * z);
  const f = (t: number) => 1 - Math.exp(-z * w * t) * (Math.cos(wd * t) + ((z * w) / wd) * Math.sin(wd * t));
  let settle = 0;
  for (let step = 0; step * GRID < LIMIT; step += 1) {
    const t = step * GRID;
    if (Math.abs(f(t) - 1) > 0.002) settle = t;
  }
  settle += 0.02;
  const values: string[] = [];
  for (let p = 0; p <= POINTS; p += 1) {
    values.push(p === POINTS ? "1" : String(Math.round(f((settle * p) / POINTS) * 10000) / 10000));
  }
  return [`linear(${values.join(", ")})`, Math.round(settle * 1000)];
}
