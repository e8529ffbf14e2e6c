import { defineConfig } from "vitest/config";
import { buildSettingsDefine } from "./scripts/build-settings.mjs";

// The built page is embedded into the launcher's executable and served from
// its own origin, so asset URLs stay relative to the page root.
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  define: buildSettingsDefine(),
  build: {
    outDir: "../build/ui",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    // Fonts stay files however small: the content security policy takes fonts
    // from the page's own origin only, never from data: URLs.
    assetsInlineLimit: (file) => (/\.(woff2|ttf)$/.test(file) ? false : undefined),
    // Read from the executable, never over a network: the largest chunk is
    // the first frame's own script (about 690 kB), and only growth past it
    // is worth a word.
    chunkSizeWarningLimit: 720,
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    // A whole frame rendered in happy-dom takes seconds on a busy machine; the
    // limit only ends a test that hangs.
    testTimeout: 30_000,
  },
});
