// The home page with the launch dock.

export { HomePage } from "./HomePage";
