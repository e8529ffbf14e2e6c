// What the home page shows, worked out from the application state: the main
// button of the launch dock, the note pills, the last-game card, the newest
// change and the worn cape's name. Plain functions, so tests read them directly.

import type { AccountEntry, CapesView, ChangeEntry, Session, UpdateInfo } from "../../service/types";
import type { ChangelogState, DockState } from "../../state";
import type { IconName } from "../../look/icons";
import { iconGlyphs } from "../../look/icons";
import { capeLabel, formatDuration, type TextFunction } from "../../texts";

/** What a click on the main button does in a dock state. */
export type MainAction = "start" | "cancel";

export interface MainButtonModel {
  glyph: IconName;
  title: string;
  sub: string;
  spin: boolean;
  action: MainAction;
}

/**
 * The main button: play while idle, a check mark while the game runs, and a
 * turning arrow while it starts; the launch can be cancelled until the files
 * are in place ("check" and "download").
 */
export function mainButtonModel(state: DockState, account: AccountEntry | null, t: TextFunction): MainButtonModel {
  switch (state) {
    case "idle":
      return {
        glyph: "play",
        title: t("home.start"),
        sub: account ? t("home.account", account.name) : t("home.needAccount"),
        spin: false,
        action: "start",
      };
    case "run":
      return { glyph: "check", title: t("home.running"), sub: t("home.runningSub"), spin: false, action: "start" };
    case "check":
    case "download":
      return { glyph: "refresh", title: t("home.starting"), sub: t("home.cancelSub"), spin: true, action: "cancel" };
    case "launch":
      return { glyph: "refresh", title: t("home.starting"), sub: t("home.startingSub"), spin: true, action: "start" };
  }
}

/** A glyph name from the launch view as an icon of the font; unknown names read as "info". */
export function iconOf(glyph: string): IconName {
  return Object.hasOwn(iconGlyphs, glyph) ? (glyph as IconName) : "info";
}

// ------------------------------------------------------------------ note pills

export type PillAction = { sheet: "update" } | { sheet: "bind" };

export interface NotePill {
  key: string;
  glyph: IconName;
  text: string;
  action: PillAction;
  /** The per-account dismissal key; absent for a pill that cannot be closed. */
  dismissal?: string;
  strong: boolean;
}

export interface NotePillInputs {
  update: UpdateInfo | null;
  communityMode: string | null;
  hidden: (item: string) => boolean;
}

/** The pills at the top right, in their fixed order: a pending update, then the website link. */
export function notePills({ update, communityMode, hidden }: NotePillInputs, t: TextFunction): NotePill[] {
  const pills: NotePill[] = [];
  if (update) {
    pills.push({
      key: "update",
      glyph: "download",
      text: t("home.updateFound", update.latestVersion),
      action: { sheet: "update" },
      strong: true,
    });
  }
  if (communityMode === "unlinked" && !hidden("bind")) {
    pills.push({ key: "bind", glyph: "user", text: t("home.bindNote"), action: { sheet: "bind" }, dismissal: "bind", strong: false });
  }
  return pills;
}

// ------------------------------------------------------------------ last game

export const SESSION_MIN_SECONDS = 60;
export const SESSION_THUMBNAILS = 4;

/** A finished game worth a card: no crash and at least a minute long. */
export function sessionWorthShowing(session: Session | null): session is Session {
  return session !== null && session.crash === null && session.seconds >= SESSION_MIN_SECONDS;
}

/** The time played: whole minutes, as hours and minutes in the page language. */
export function sessionDuration(seconds: number, t: TextFunction): string {
  return formatDuration(Math.round(seconds / 60), { hours: t("unit.hours"), minutes: t("unit.minutes") });
}

// ------------------------------------------------------------------ capsules

/** The change the capsule shows: the first of a loaded, non-empty change list (a list-less answer shows none). */
export function capsuleEntry(changelog: ChangelogState): ChangeEntry | null {
  if (changelog.status !== "ready" || !Array.isArray(changelog.entries)) return null;
  return changelog.entries[0] ?? null;
}

/** The worn cape's name, or null while no view is known or the worn key is not listed. */
export function wornCapeName(capes: CapesView | null | undefined, t: TextFunction): string | null {
  const worn = capes?.items.find((item) => item.key === capes.worn);
  return worn ? capeLabel(t, worn) : null;
}

// ------------------------------------------------------------------ greeting

// Full-width punctuation already carries its own space.
const WIDE_END = /[\u3000-\u303f\uff00-\uffef]$/;

/** "home.welcome" and the name, or "home.welcomeNew" without an account. */
export function greeting(account: AccountEntry | null, t: TextFunction): string {
  if (!account) return t("home.welcomeNew");
  const welcome = t("home.welcome");
  return WIDE_END.test(welcome) ? `${welcome}${account.name}` : `${welcome} ${account.name}`;
}
