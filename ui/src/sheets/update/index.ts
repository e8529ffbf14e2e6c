// The launcher update sheet.

export { UpdateSheet } from "./UpdateSheet";
export { changeLine, type ChangeLine } from "./change-line";
