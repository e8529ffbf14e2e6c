import { describe, expect, it, vi } from "vitest";
import { loadFirstFonts } from "./first-fonts";

function fontSet(load: (face: string) => Promise<FontFace[]>): FontFaceSet {
  return { load } as unknown as FontFaceSet;
}

describe("loadFirstFonts", () => {
  it("asks for every face of the first frame and waits for them, a failed one included", async () => {
    const asked: string[] = [];
    await loadFirstFonts(
      fontSet((face) => {
        asked.push(face);
        return face.includes("600") ? Promise.reject(new Error("gone")) : Promise.resolve([]);
      }),
    );
    expect(asked).toEqual([
      "400 15px TeskSans",
      "500 15px TeskSans",
      "600 15px TeskSans",
      "400 15px TeskLatin",
      "500 15px TeskLatin",
      "600 15px TeskLatin",
      "400 15px TeskIcon",
    ]);
  });

  it("lets the first render go after its wait when a face never comes", async () => {
    vi.useFakeTimers();
    try {
      let settled = false;
      const loading = loadFirstFonts(fontSet(() => new Promise<FontFace[]>(() => {})), 1000).then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(999);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await loading;
      expect(settled).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
