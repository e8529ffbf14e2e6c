import { pageBoot } from "./service/page-boot";

void pageBoot();
