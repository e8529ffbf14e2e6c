// The community account page.

export { TeskPage } from "./TeskPage";
