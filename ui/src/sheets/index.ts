// The sheets: the frame every sheet uses and the account, link, crash,
// announcement and backdrop sheets drawn in it.

export { Sheet, type SheetProps } from "./Sheet";
export { AddSheet } from "./AddSheet";
export { MsSheet } from "./MsSheet";
export { BindSheet } from "./BindSheet";
export { CrashSheet } from "./CrashSheet";
export { NoticeSheet } from "./NoticeSheet";
export { BackdropSheet } from "./BackdropSheet";
