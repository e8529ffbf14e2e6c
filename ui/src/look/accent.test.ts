// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import {
  accentFromColour,
  accentFromPixels,
  applyAccent,
  contrast,
  createCapeAccent,
  strongestBucket,
  type AccentTokens,
  type PixelData,
} from "./accent";

type Pixel = [number, number, number, number];

/** A cape picture of this size whose pixels come from `paint` (x, y). */
function picture(width: number, height: number, paint: (x: number, y: number) => Pixel): PixelData {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1)
    for (let x = 0; x < width; x += 1) data.set(paint(x, y), (y * width + x) * 4);
  return { data, width, height };
}

const solid = (pixel: Pixel) => picture(64, 32, () => pixel);

describe("the accent of a colour", () => {
  it.each([
    ["yellow", [1, 1, 0], { accent: "#f2f22c", ink: "#232306", rgb: "242 242 44" }],
    ["blue", [0, 0, 1], { accent: "#2c2cf2", ink: "#ffffff", rgb: "44 44 242" }],
    ["red", [1, 0, 0], { accent: "#f22c2c", ink: "#230606", rgb: "242 44 44" }],
  ] as const)("a pure %s cape", (_name, colour, expected) => {
    expect(accentFromColour([...colour])).toMatchObject(expected);
  });

  it("gives red the dark ink by 4.69 against 4.07 for white", () => {
    // HSL(0, 0.88, 0.56) against HSL(0, 0.7, 0.08), before rounding to bytes
    const accent: [number, number, number] = [0.9472, 0.1728, 0.1728];
    expect(contrast([0.136, 0.024, 0.024], accent)).toBeCloseTo(4.69, 2);
    expect(contrast([1, 1, 1], accent)).toBeCloseTo(4.07, 2);
  });

  it("makes the mint lighter and softer than the accent", () => {
    // accent HSL(0, 0.88, 0.56) -> mint HSL(0, 0.748, 0.69)
    expect(accentFromColour([1, 0, 0]).mint).toBe("#eb7575");
    // a pale yellow: accent HSL(60, 0.88, 0.7) -> mint HSL(60, 0.748, 0.83)
    expect(accentFromColour([1, 1, 0.8]).mint).toBe("#f4f4b3");
  });

  it("lifts dull colours into the accent's range", () => {
    // a dark, weak green HSL(120, 0.5, 0.2) is lifted to HSL(120, 0.5, 0.56)
    expect(accentFromColour([0.1, 0.3, 0.1])).toMatchObject({ accent: "#57c757", rgb: "87 199 87" });
    // a pale pink HSL(0, 1, 0.9) is brought down to HSL(0, 0.88, 0.7)
    expect(accentFromColour([1, 0.8, 0.8]).accent).toBe("#f66f6f");
  });
});

describe("the accent of a cape picture", () => {
  it("reads a solid colour from the front face", () => {
    expect(accentFromPixels(solid([255, 255, 0, 255]), 64)?.accent).toBe("#f2f22c");
  });

  it.each([
    ["grey", solid([128, 128, 128, 255])],
    ["transparent", solid([255, 0, 0, 0])],
    ["half transparent", solid([255, 0, 0, 199])],
  ])("leaves the green accent for a %s front", (_name, cape) => {
    expect(accentFromPixels(cape, 64)).toBeNull();
  });

  it("looks only at the front face of the first frame", () => {
    // red outside the face rectangle (1,1)-(11,17), blue inside it
    const inFace = (x: number, y: number, k: number) => x >= k && x < 11 * k && y >= k && y < 17 * k;
    const cape = picture(64, 32, (x, y) => (inFace(x, y, 1) ? [0, 0, 255, 255] : [255, 0, 0, 255]));
    expect(accentFromPixels(cape, 64)?.accent).toBe("#2c2cf2");
    // a cape twice the size reads a face twice the size
    const large = picture(128, 64, (x, y) => (inFace(x, y, 2) ? [0, 0, 255, 255] : [255, 0, 0, 255]));
    expect(accentFromPixels(large, 128)?.accent).toBe("#2c2cf2");
    // an animated strip: the frame width sets the face, not the picture
    const strip = picture(64, 64, (_x, y) => (y < 32 ? [255, 255, 0, 255] : [0, 0, 255, 255]));
    expect(accentFromPixels(strip, 64)?.accent).toBe("#f2f22c");
  });

  it("takes the hue with the most chroma weight, the lower hue on a tie", () => {
    // half red, half blue by chroma weight: the tie goes to red (bucket 0 before bucket 16)
    const half = picture(64, 32, (x) => (x < 6 ? [255, 0, 0, 255] : [0, 0, 255, 255]));
    expect(accentFromPixels(half, 64)?.accent).toBe("#f22c2c");
    // a little more blue wins
    const moreBlue = picture(64, 32, (x) => (x < 5 ? [255, 0, 0, 255] : [0, 0, 255, 255]));
    expect(accentFromPixels(moreBlue, 64)?.accent).toBe("#2c2cf2");
  });

  it("lets neighbouring hues lift a bucket above a slightly heavier lone one", () => {
    const weights = new Array(24).fill(0);
    weights[3] = 1;
    weights[10] = 0.8;
    weights[11] = 0.6;
    expect(strongestBucket(weights)).toBe(10);
    weights[10] = 0.6;
    weights[11] = 0.8;
    expect(strongestBucket(weights)).toBe(11);
    // wrapping: bucket 0 is helped by bucket 23
    const wrap = new Array(24).fill(0);
    wrap[0] = 0.5;
    wrap[23] = 0.5;
    expect(strongestBucket(wrap)).toBe(0);
  });
});

describe("applying the accent", () => {
  it("writes the four tokens and removes them again", () => {
    const root = document.createElement("div");
    applyAccent(accentFromColour([0, 0, 1]), root);
    expect(root.style.getPropertyValue("--accent")).toBe("#2c2cf2");
    expect(root.style.getPropertyValue("--accent-ink")).toBe("#ffffff");
    expect(root.style.getPropertyValue("--accent-rgb")).toBe("44 44 242");
    expect(root.style.getPropertyValue("--mint")).not.toBe("");
    applyAccent(null, root);
    for (const name of ["--accent", "--accent-ink", "--mint", "--accent-rgb"]) {
      expect(root.style.getPropertyValue(name)).toBe("");
    }
  });

  it("drops a result that arrives after a newer change", async () => {
    const applied: (AccentTokens | null)[] = [];
    const pending = new Map<string, (tokens: AccentTokens | null) => void>();
    const follower = createCapeAccent(
      (tokens) => applied.push(tokens),
      (url) => new Promise((resolve) => pending.set(url, resolve)),
    );
    const red = accentFromColour([1, 0, 0]);
    const blue = accentFromColour([0, 0, 1]);
    const first = follower.follow({ pictureUrl: async () => "red.png", animation: null });
    await Promise.resolve();
    await Promise.resolve();
    const second = follower.follow({ pictureUrl: async () => "blue.png", animation: null });
    await Promise.resolve();
    await Promise.resolve();
    pending.get("blue.png")!(blue);
    pending.get("red.png")!(red);
    await Promise.all([first, second]);
    expect(applied).toEqual([blue]);

    await follower.follow(null);
    expect(applied).toEqual([blue, null]);
  });
});
