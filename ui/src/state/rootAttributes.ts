// Keeps the document element's attributes in step with the application state,
// so the style sheet can follow the page, theme, dock, sheet and glass.

import type { AppView } from "./appStore";
import { glassAlpha } from "./themes";

export function applyRootAttributes(root: HTMLElement, app: AppView): void {
  root.dataset.page = app.page;
  root.dataset.tint = app.tint;
  root.dataset.acc = app.accountsOpen ? "1" : "0";
  root.dataset.dock = app.launch.state;
  root.lang = app.language.replace("_", "-");
  root.classList.toggle("sheet-open", app.sheetOpenClass);
  if (app.leaving) root.setAttribute("data-leaving", "");
  else root.removeAttribute("data-leaving");
  root.style.setProperty("--ga", glassAlpha(app.config.glassStrength));
}
