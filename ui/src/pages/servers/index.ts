// The servers page.

export { ServersPage } from "./ServersPage";
