import { describe, expect, it, vi } from "vitest";
import { firstFrameText, loadFirstFonts } from "./first-fonts";

function fontSet(load: (face: string, text?: string) => Promise<FontFace[]>): FontFaceSet {
  return { load } as unknown as FontFaceSet;
}

describe("loadFirstFonts", () => {
  it("asks for every face of the first frame and waits for them, a failed one included", async () => {
    const asked: string[] = [];
    await loadFirstFonts(
      "a",
      fontSet((face, text) => {
        asked.push(`${face} for ${text}`);
        return face.includes("600") ? Promise.reject(new Error("gone")) : Promise.resolve([]);
      }),
    );
    expect(asked).toEqual([
      "400 15px TeskSans for a",
      "500 15px TeskSans for a",
      "600 15px TeskSans for a",
      "400 15px TeskLatin for a",
      "500 15px TeskLatin for a",
      "600 15px TeskLatin for a",
      "400 15px TeskIcon for a",
    ]);
  });

  it.each([
    [null, false],
    ["en_us", false],
    ["zh_cn", true],
    ["zh_tw", true],
    ["ja_jp", true],
  ] as const)("asks in %s for the CJK cut: %s", (language, cjk) => {
    const text = firstFrameText(language);
    expect(text).toContain("a");
    expect([...text].some((char) => char.codePointAt(0)! >= 0x2e80)).toBe(cjk);
  });

  it("lets the first render go after its wait when a face never comes", async () => {
    vi.useFakeTimers();
    try {
      let settled = false;
      const loading = loadFirstFonts("a", fontSet(() => new Promise<FontFace[]>(() => {})), 1000).then(() => (settled = true));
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
