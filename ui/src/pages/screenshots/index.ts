// The screenshots page.

export { ScreenshotsPage } from "./ScreenshotsPage";
