// Finds the import loops among the page's modules: every static `import` and
// `export ... from` counts, type-only ones too (a loop of types still ties the
// files together); a dynamic `import()` does not, since it is how a chunk is
// kept off the first load. Run directly, it prints every loop and fails when
// there is one.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const MODULE_FILE = /\.(ts|tsx|mts)$/;
const RESOLVE_ENDINGS = ["", ".ts", ".tsx", ".mts", "/index.ts", "/index.tsx"];

export const defaultSourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../src");

function moduleFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return moduleFiles(path);
    return MODULE_FILE.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

/** The relative specifiers a module imports statically. */
export function staticImports(fileName, text) {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false);
  const specifiers = [];
  for (const statement of source.statements) {
    const isStatic = ts.isImportDeclaration(statement) || ts.isExportDeclaration(statement);
    if (isStatic && statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier)) {
      specifiers.push(statement.moduleSpecifier.text);
    }
  }
  return specifiers;
}

function resolveSpecifier(from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  for (const ending of RESOLVE_ENDINGS) {
    const candidate = base + ending;
    if (MODULE_FILE.test(candidate) && existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

/** Module to the modules it imports, for every module under the root. */
export function importGraph(sourceRoot) {
  const graph = new Map();
  for (const file of moduleFiles(sourceRoot)) {
    const targets = staticImports(file, readFileSync(file, "utf8"))
      .map((specifier) => resolveSpecifier(file, specifier))
      .filter((target) => target !== null);
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

// Tarjan's strongly connected components, without recursion (the graph is a few hundred files deep).
function stronglyConnected(graph) {
  const index = new Map();
  const low = new Map();
  const onStack = new Set();
  const stack = [];
  const components = [];
  let counter = 0;
  for (const start of graph.keys()) {
    if (index.has(start)) continue;
    const work = [[start, 0]];
    index.set(start, counter);
    low.set(start, counter++);
    stack.push(start);
    onStack.add(start);
    while (work.length) {
      const frame = work[work.length - 1];
      const [node, next] = frame;
      const targets = graph.get(node) ?? [];
      if (next < targets.length) {
        frame[1]++;
        const target = targets[next];
        if (!index.has(target)) {
          index.set(target, counter);
          low.set(target, counter++);
          stack.push(target);
          onStack.add(target);
          work.push([target, 0]);
        } else if (onStack.has(target)) {
          low.set(node, Math.min(low.get(node), index.get(target)));
        }
        continue;
      }
      work.pop();
      if (work.length) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) === index.get(node)) {
        const component = [];
        let member;
        do {
          member = stack.pop();
          onStack.delete(member);
          component.push(member);
        } while (member !== node);
        const selfLoop = component.length === 1 && targets.includes(node);
        if (component.length > 1 || selfLoop) components.push(component);
      }
    }
  }
  return components;
}

// The shortest way back to the start inside one component: a loop a reader can follow.
function shortestLoop(graph, members) {
  const inside = new Set(members);
  const start = [...members].sort()[0];
  const previous = new Map([[start, null]]);
  const queue = [start];
  while (queue.length) {
    const node = queue.shift();
    for (const target of graph.get(node) ?? []) {
      if (!inside.has(target)) continue;
      if (target === start) {
        const path = [node];
        while (previous.get(path[0])) path.unshift(previous.get(path[0]));
        return [...path, start];
      }
      if (!previous.has(target)) {
        previous.set(target, node);
        queue.push(target);
      }
    }
  }
  return [start, start];
}

/** Every import loop under the root: the files that sit in it and one loop through them, root-relative. */
export function findImportLoops(sourceRoot = defaultSourceRoot) {
  const graph = importGraph(sourceRoot);
  const name = (file) => relative(sourceRoot, file);
  return stronglyConnected(graph)
    .map((members) => ({ files: members.map(name).sort(), loop: shortestLoop(graph, members).map(name) }))
    .sort((a, b) => b.files.length - a.files.length || a.files[0].localeCompare(b.files[0]));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const loops = findImportLoops(process.argv[2] ? resolve(process.argv[2]) : defaultSourceRoot);
  for (const { files, loop } of loops) {
    console.log(`import loop of ${files.length} files: ${loop.join(" -> ")}`);
    for (const file of files) console.log(`  ${file}`);
  }
  process.exit(loops.length ? 1 : 0);
}
