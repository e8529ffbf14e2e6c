import "../look/fonts.css";
import "../look/look.css";
import { pageBoot } from "./page-boot";

void pageBoot();
