import { expect, it } from "vitest";
import { springEasing } from "./spring-easing";

it("writes both page springs as 49-point linear easings settling in 670 ms", () => {
  for (const [stiffness, damping] of [
    [230, 19],
    [150, 21],
  ]) {
    const [easing, ms] = springEasing(stiffness, damping);
    expect(ms).toBe(670);
    const points = easing.slice("linear(".length, -1).split(", ");
    expect(points).toHaveLength(49);
    expect(points[0]).toBe("0");
    expect(points.at(-1)).toBe("1");
  }
});
