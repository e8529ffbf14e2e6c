// The sheets of the game-files check and repair, and the pieces the other
// long-job sheets share with them.

export { RepairStartSheet } from "./RepairStartSheet";
export { RepairResultSheet } from "./RepairResultSheet";
export { RepairConfirmSheet } from "./RepairConfirmSheet";
export { RepairRunSheet } from "./RepairRunSheet";
export { RepairDoneSheet } from "./RepairDoneSheet";
export { RepairFilesSheet } from "./RepairFilesSheet";
export { RepairDiagSheet } from "./RepairDiagSheet";
export { ProgressBlock, type ProgressBlockProps } from "./ProgressBlock";
export { FactRows, type Fact } from "./FactRows";
