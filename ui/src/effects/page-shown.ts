// Whether the page a component is drawn in is the shown page. `PageView`
// provides it; outside any page (the sidebar, sheets) it reads as shown.

import { createContext, useContext } from "react";

export const PageShownContext = createContext<boolean>(true);

export function usePageShown(): boolean {
  return useContext(PageShownContext);
}
