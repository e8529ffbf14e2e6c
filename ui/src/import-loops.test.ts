import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { findImportLoops } from "../scripts/import-loops.mjs";

describe("import loops", () => {
  it("finds none among the page's modules", () => {
    expect(findImportLoops()).toEqual([]);
  });

  let folder = "";
  afterEach(() => {
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  function tree(files: Record<string, string>): string {
    folder = mkdtempSync(join(tmpdir(), "import-loops-"));
    for (const [name, text] of Object.entries(files)) {
      mkdirSync(dirname(join(folder, name)), { recursive: true });
      writeFileSync(join(folder, name), text);
    }
    return folder;
  }

  it.each([
    ["a plain import", { "a.ts": 'import { b } from "./b";', "b.ts": 'import { a } from "./a";' }, ["a.ts", "b.ts"]],
    [
      "a type-only import and a re-export through an index",
      { "a.ts": 'import type { B } from "./sub";', "sub/index.ts": 'export * from "./b";', "sub/b.tsx": 'export { a } from "../a";' },
      ["a.ts", "sub/b.tsx", "sub/index.ts"],
    ],
    ["a module importing itself", { "a.ts": 'import "./a";' }, ["a.ts"]],
    ["a lazy import back", { "a.ts": 'import { b } from "./b";', "b.ts": 'const a = () => import("./a");' }, null],
    ["an import of a style sheet or a package", { "a.ts": 'import "./a.css"; import "react";', "a.css": "" }, null],
  ])("reads %s", (_name, files, loopFiles) => {
    const loops = findImportLoops(tree(files));
    expect(loops.map((loop) => loop.files)).toEqual(loopFiles ? [loopFiles] : []);
    if (loopFiles) expect(loops[0].loop[0]).toBe(loops[0].loop.at(-1));
  });
});
