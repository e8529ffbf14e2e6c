import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { themeNames } from "../state/themes";
import { iconGlyphs } from "./icons";
import { themeLook, themeLooks } from "./themes";
import { darkTokens, lightTokens } from "./tokens";

const css = readFileSync(new URL("./look.css", import.meta.url), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");

/** The custom properties of the rule with exactly this selector. */
function declarations(selector: string): Record<string, string> {
  const normalise = (text: string) => text.replace(/\s+/g, " ").trim();
  for (const match of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    if (normalise(match[1]!) !== selector) continue;
    const found: Record<string, string> = {};
    for (const part of match[2]!.split(";")) {
      const colon = part.indexOf(":");
      if (colon <= 0 || !part.trim().startsWith("--")) continue;
      found[part.slice(0, colon).trim()] = normalise(part.slice(colon + 1));
    }
    return found;
  }
  throw new Error(`no rule for ${selector}`);
}

describe("the theme tables", () => {
  it("lists the seven themes in setting order", () => {
    expect(themeLooks.map((theme) => theme.name)).toEqual([...themeNames]);
    expect(themeLooks.filter((theme) => theme.ink === "light").map((theme) => theme.name)).toEqual([
      "light",
      "ocean",
      "sakura",
    ]);
    expect(themeLook("purple")).toMatchObject({ glass: [38, 15, 64], pageDim: 0.44 });
    expect(themeLook("dark").backdropTint).toEqual({ r: 0.04, g: 0.06, b: 0.05, a: 0 });
    expect(themeLook("no such theme").name).toBe("dark");
  });

  it("gives the style sheet the same glass and sheet colours for every theme", () => {
    for (const theme of themeLooks) {
      expect(declarations(`:root[data-tint="${theme.name}"]`)).toEqual({
        "--g": theme.glass.join(" "),
        "--sheet": theme.sheet,
      });
    }
    const root = declarations(":root");
    expect(root["--g"]).toBe(themeLook("dark").glass.join(" "));
    expect(root["--sheet"]).toBe(themeLook("dark").sheet);
  });

  it("gives the style sheet the same tokens for both ink families", () => {
    const root = declarations(":root");
    for (const [name, value] of Object.entries(darkTokens)) expect([name, root[name]]).toEqual([name, value]);
    const light = declarations(':root[data-tint="light"], :root[data-tint="ocean"], :root[data-tint="sakura"]');
    expect(light).toEqual(lightTokens);
    expect(declarations(":root:lang(zh)")).toEqual({ "--rail-wide": "112px" });
    expect(declarations(":root[data-lowspec]")).toEqual({ "--glass": "rgb(var(--g) / max(var(--ga), .86))" });
  });
});

describe("the icon glyphs", () => {
  it("names 56 distinct characters", () => {
    const chars = Object.values(iconGlyphs);
    expect(chars).toHaveLength(56);
    expect(new Set(chars).size).toBe(56);
    expect(iconGlyphs.home).toBe("a");
    expect(iconGlyphs.tesk).toBe("g");
    expect(iconGlyphs.heart.codePointAt(0)).toBe(0xc0);
  });
});
