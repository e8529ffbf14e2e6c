import { describe, expect, it } from "vitest";
import type { AccountEntry, UpdateInfo } from "../../service/types";
import type { ChangelogState, DockState } from "../../state";
import { makeText } from "../../texts";
import { capsuleEntry, greeting, mainButtonModel, notePills, sessionDuration, wornCapeName } from "./home-models";

const t = makeText("en_us");
const steve: AccountEntry = { name: "Steve", type: "MICROSOFT", state: "online", skin: null, head: null };

describe("main button", () => {
  it.each<[DockState, AccountEntry | null, string, string, string, boolean, string]>([
    ["idle", steve, "play", "Play", "As Steve", false, "start"],
    ["idle", null, "play", "Play", "Add an account first", false, "start"],
    ["check", steve, "refresh", "Starting…", "Click to cancel", true, "cancel"],
    ["download", steve, "refresh", "Starting…", "Click to cancel", true, "cancel"],
    ["launch", steve, "refresh", "Starting…", "Launching the game", true, "start"],
    ["run", steve, "check", "Game running", "Have fun!", false, "start"],
  ])("in %s (account %o) shows %s %s / %s", (state, account, glyph, title, sub, spin, action) => {
    expect(mainButtonModel(state, account, t)).toEqual({ glyph, title, sub, spin, action });
  });
});

describe("note pills", () => {
  const update = { latestVersion: "2.1.0" } as UpdateInfo;
  const none = () => false;

  it("lists a pending update first, strong and not closable, then the link note", () => {
    const pills = notePills({ update, communityMode: "unlinked", hidden: none }, t);
    expect(pills.map(({ key, glyph, text, strong, dismissal, action }) => ({ key, glyph, text, strong, dismissal, action }))).toEqual([
      { key: "update", glyph: "download", text: "Launcher 2.1.0 is available", strong: true, dismissal: undefined, action: { sheet: "update" } },
      { key: "bind", glyph: "user", text: "Link your website account", strong: false, dismissal: "bind", action: { sheet: "bind" } },
    ]);
  });

  it.each([
    ["linked", none, []],
    ["offline", none, []],
    [null, none, []],
    ["unlinked", (item: string) => item === "bind", []],
    ["unlinked", (item: string) => item === "other", ["bind"]],
  ] as const)("without an update, community %s gives %o", (communityMode, hidden, keys) => {
    expect(notePills({ update: null, communityMode, hidden }, t).map((pill) => pill.key)).toEqual(keys);
  });
});

describe("changelog capsule", () => {
  const entries = [
    { type: "add", text: "Server list" },
    { type: "fix", text: "Faster sign-in" },
  ] as const;
  it.each<[string, ChangelogState, unknown]>([
    ["loading", { status: "loading" }, null],
    ["failed", { status: "failed" }, null],
    ["an empty list", { status: "ready", entries: [] }, null],
    ["a list", { status: "ready", entries: [...entries] }, entries[0]],
  ])("for %s shows %o", (_name, state, expected) => {
    expect(capsuleEntry(state)).toEqual(expected);
  });
});

describe("texts", () => {
  it.each([
    [59, "1 min"],
    [60, "1 min"],
    [3600, "1 h"],
    [3660, "1 h 1 min"],
    [3629, "1 h"],
    [7290, "2 h 2 min"],
  ])("a session of %i s played %s", (seconds, text) => {
    expect(sessionDuration(seconds, t)).toBe(text);
  });

  it("greets by name, joining full-width punctuation without a space", () => {
    expect(greeting(steve, t)).toBe("Welcome back, Steve");
    expect(greeting(null, t)).toBe("Welcome to Tesk");
    expect(greeting(steve, makeText("zh_cn"))).toBe("欢迎回来，Steve");
  });

  it("names the worn cape by its label, and nothing without a view or a listed worn item", () => {
    const item = (key: string, group: string, name: string) => ({ key, group, name }) as never;
    const view = (worn: string) =>
      ({ mode: "library", worn, items: [item("follow", "basic", ""), item("a1", "animated", "2"), item("c7", "custom", "Dawn")] }) as never;
    expect(wornCapeName(view("follow"), t)).toBe("Profile cape");
    expect(wornCapeName(view("a1"), t)).toBe("Slot 2");
    expect(wornCapeName(view("c7"), t)).toBe("Dawn");
    expect(wornCapeName(view("gone"), t)).toBeNull();
    expect(wornCapeName(null, t)).toBeNull();
  });
});
