export { PacksPage, PackText } from "./PacksPage";
