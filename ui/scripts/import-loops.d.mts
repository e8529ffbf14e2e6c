export interface ImportLoop {
  files: string[];
  loop: string[];
}
export function staticImports(fileName: string, text: string): string[];
export function findImportLoops(sourceRoot?: string): ImportLoop[];
export const defaultSourceRoot: string;
