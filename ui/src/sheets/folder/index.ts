// The game-folder change sheet.

export { DirectorySheet } from "./DirectorySheet";
export { dirOptions, firstAllowed, type DirOption } from "./dir-options";
