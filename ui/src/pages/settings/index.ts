// The settings pages: game, look, language and about.

export { GamePage } from "./GamePage";
export { LookPage } from "./LookPage";
export { LangPage } from "./LangPage";
export { AboutPage } from "./AboutPage";
