// The changelog page.

export { ChangelogPage } from "./ChangelogPage";
