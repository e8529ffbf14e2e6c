import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { buildSettingsDefine } from "./scripts/build-settings.mjs";

// The first frame waits for the entry script (about 410 kB): growth past the
// limit is worth a word, since every other page and sheet, and every language
// but the shown one, comes in a chunk of its own.
function firstScriptLimit(kB: number): Plugin {
  return {
    name: "first-script-limit",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        const bytes = chunk.type === "chunk" && chunk.isEntry ? new TextEncoder().encode(chunk.code).length : 0;
        if (bytes > kB * 1000) this.warn(`the first frame's script ${chunk.fileName} is ${Math.round(bytes / 1000)} kB, past ${kB} kB`);
      }
    },
  };
}

// The built page is embedded into the launcher's executable and served from
// its own origin, so asset URLs stay relative to the page root.
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  define: buildSettingsDefine(),
  plugins: [firstScriptLimit(430)],
  build: {
    outDir: "../build/ui",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    // Fonts stay files however small: the content security policy takes fonts
    // from the page's own origin only, never from data: URLs.
    assetsInlineLimit: (file) => (/\.(woff2|ttf)$/.test(file) ? false : undefined),
    // Read from the executable, never over a network: the largest chunk is
    // three.js (about 656 kB), loaded after the first frame with the scene,
    // and only growth past it is worth a word. The first frame's own script
    // has its own, lower limit (firstScriptLimit).
    chunkSizeWarningLimit: 680,
    // No preload links for a chunk's imports: the web view fetches a preloaded
    // module again when it is imported, and every chunk comes after the first
    // frame anyway. The chunks' style sheets still load with them.
    modulePreload: false,
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/texts/all-texts.setup.ts"],
    // A whole frame rendered in happy-dom takes seconds on a busy machine; the
    // limit only ends a test that hangs.
    testTimeout: 30_000,
  },
});
