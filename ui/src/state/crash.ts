// The crash sheet opens once for each crashed session.

import type { Session } from "../service/types";

/** Whether the session's crash is still to be shown: it has one, it differs from the last shown and no sheet is open. */
export function crashToShow(session: Session | null, lastShownEndedAt: number | null, sheetOpen: boolean): boolean {
  return !sheetOpen && session !== null && session.crash !== null && session.endedAt !== lastShownEndedAt;
}
