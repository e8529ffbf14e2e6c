// The page "configs": the game client's profiles and the shared configurations.

export { ConfigsPage } from "./ConfigsPage";
