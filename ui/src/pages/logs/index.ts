// The logs page.

export { LogsPage } from "./LogsPage";
