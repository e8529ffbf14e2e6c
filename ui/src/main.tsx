import "./look/fonts.css";
import "./look/look.css";
import { pageBoot } from "./service/page-boot";

void pageBoot();
