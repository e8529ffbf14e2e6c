// Pages and sheets: the page switch with its fade, the open sheet, and the
// root's "sheet-open" mark, which outlasts a closed sheet by its leaving motion.

import { longJobRuns } from "../longJob";
import { SHEET_CLOSE_MS, type SheetName } from "../sheets";
import type { OperationsOf, StoreCore } from "./types";

export const PAGE_SWITCH_MS = 100;

export interface NavigationSlice {
  operations: OperationsOf<"go" | "openSheet" | "closeSheet">;
  /** Keeps the root's mark in step with a changed sheet. */
  followSheetClass(sheet: SheetName | null): void;
}

/** What closing a sheet also ends: a sign-in in progress, and an offered update put off. */
export interface SheetLeave {
  cancelLogin(): void;
  putUpdateOff(): void;
}

export function createNavigationSlice(core: StoreCore, leave: SheetLeave): NavigationSlice {
  const { commit, data, deps, still, timers } = core;
  let pageTimer: ReturnType<typeof setTimeout> | null = null;
  let sheetClassTimer: ReturnType<typeof setTimeout> | null = null;

  return {
    operations: {
      go(page) {
        if (page === data().page) return;
        timers.clear(pageTimer);
        pageTimer = null;
        if (still) {
          commit({ page, shownPage: page });
          return;
        }
        if (page === data().shownPage) {
          // Back before the switch: the page is still the one displayed.
          deps.returnToPage(page);
          commit({ page });
          return;
        }
        deps.fadeOutPage(data().shownPage);
        commit({ page });
        pageTimer = timers.timeout(() => {
          pageTimer = null;
          commit({ shownPage: page });
        }, PAGE_SWITCH_MS);
      },
      openSheet(name) {
        // A sheet takes the player's attention: the account list folds rather than wait behind it.
        commit(name === null ? { sheet: null } : { sheet: name, accountsOpen: false });
      },
      closeSheet() {
        const now = data();
        if (longJobRuns(now.repair, now.directory, now.updateRun)) return;
        if (now.sheet === "ms") leave.cancelLogin();
        leave.putUpdateOff();
        commit({ sheet: null });
      },
    },
    followSheetClass(sheet) {
      timers.clear(sheetClassTimer);
      sheetClassTimer = null;
      if (sheet !== null) {
        if (!data().sheetOpenClass) commit({ sheetOpenClass: true });
      } else if (still) {
        commit({ sheetOpenClass: false });
      } else {
        sheetClassTimer = timers.timeout(() => commit({ sheetOpenClass: false }), SHEET_CLOSE_MS);
      }
    },
  };
}
