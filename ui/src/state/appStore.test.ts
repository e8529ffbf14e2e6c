import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandError, UpdateInfo } from "../service/types";
import { createAppStore } from "./appStore";
import type { PageName } from "./pages";
import { appDeps, deferred, fakeService, flags, mapStorage, noAccounts, recordingLook, sampleBoot, settle, type FakeService } from "./testkit";

const update = (required: boolean) => ({ latestVersion: "2.1.0", required }) as UpdateInfo;

let fake: FakeService;

beforeEach(() => {
  vi.useFakeTimers();
  fake = fakeService();
});

afterEach(() => {
  vi.useRealTimers();
});

function started(patch: Parameters<typeof appDeps>[1] = {}) {
  const store = createAppStore(appDeps(fake, patch));
  store.start();
  return store;
}

describe("start-up", () => {
  it("subscribes, reports the page ready, loads the changelog and checks for an update", async () => {
    fake.answer("changelog", () => [{ type: "add", text: "x" }]);
    fake.answer("checkUpdate", () => update(false));
    const store = started();
    expect(fake.calls.map((call) => call.member)).toEqual(["pageReady", "changelog", "checkUpdate"]);
    expect(() => fake.handlers()).not.toThrow();
    await settle();
    const app = store.getSnapshot();
    expect(app.changelog).toEqual({ status: "ready", entries: [{ type: "add", text: "x" }] });
    expect(app.update).toEqual(update(false));
    expect(app.sheet).toBe("update");
    store.start();
    expect(fake.callsOf("changelog")).toHaveLength(1);
  });

  it("shows the preview's start-up sheet in a state worth looking at", async () => {
    const plan = { current: "/a", target: "/b", problem: null, sourceEmpty: false, targetEmpty: true, targetHasGame: false };
    fake.answer("planDirectory", () => plan);
    const updating = started({ flags: flags("?modal=updating") });
    expect(updating.getSnapshot().sheet).toBe("update");
    expect(updating.getSnapshot().updateRun).toEqual({ phase: "downloading", percent: 62 });
    expect(fake.callsOf("startCheck")).toHaveLength(0);

    const repair = started({ flags: flags("?modal=repair-result") });
    expect(repair.getSnapshot().sheet).toBe("repair-result");
    expect(repair.getSnapshot().repair.phase).toBe("checking");
    expect(fake.callsOf("startCheck")).toHaveLength(1);

    const folder = started({ flags: flags("?modal=dir") });
    await settle();
    expect(fake.callsOf("planDirectory")).toHaveLength(1);
    expect(folder.getSnapshot().directoryPlan).toEqual(plan);
    expect(folder.getSnapshot().sheet).toBe("dir");
  });

  it("offers an update put off earlier in the run only when it is required", async () => {
    const cases = [
      { later: false, required: false, sheet: "update" },
      { later: true, required: false, sheet: null },
      { later: true, required: true, sheet: "update" },
    ] as const;
    for (const { later, required, sheet } of cases) {
      fake = fakeService();
      fake.answer("checkUpdate", () => update(required));
      const store = started({ boot: sampleBoot({ updateLater: later }) });
      await settle();
      expect(store.getSnapshot().sheet, `later ${later}, required ${required}`).toBe(sheet);
    }
  });

  it("tells the back end once when the player puts an optional update off, and still answers his own check", async () => {
    fake.answer("checkUpdate", () => update(false));
    const store = started();
    await settle();
    expect(store.getSnapshot().sheet).toBe("update");
    store.getSnapshot().closeSheet();
    expect(fake.callsOf("updateLater")).toHaveLength(1);
    await store.getSnapshot().checkLauncherUpdate();
    expect(store.getSnapshot().sheet).toBe("update");
    store.getSnapshot().closeSheet();
    expect(fake.callsOf("updateLater")).toHaveLength(1);

    fake = fakeService();
    fake.answer("checkUpdate", () => update(true));
    const required = started();
    await settle();
    required.getSnapshot().closeSheet();
    expect(fake.callsOf("updateLater")).toHaveLength(0);
  });

  it("drops the start-up update reply once the user asked for a check", async () => {
    const first = deferred<UpdateInfo | null>();
    const second = deferred<UpdateInfo | null>();
    const replies = [first.promise, second.promise];
    fake.answer("checkUpdate", () => replies.shift());
    const store = started();
    const asked = store.getSnapshot().checkLauncherUpdate();
    second.resolve(null);
    await asked;
    first.resolve(update(true));
    await settle();
    const app = store.getSnapshot();
    expect(app.update).toBeNull();
    expect(app.sheet).toBeNull();
    expect(app.toasts.map((toast) => toast.text)).toEqual([app.t("update.noChannelUpdate")]);
  });

  it("re-checks on an account change only on the beta channel", async () => {
    const store = started({ boot: sampleBoot({ config: { ...sampleBoot().config, launcherChannel: "beta" } }) });
    await settle();
    fake.handlers().accounts({ ...store.getSnapshot().accounts, current: "Alex" });
    expect(fake.callsOf("checkUpdate")).toHaveLength(2);
    const stable = fakeService();
    const other = createAppStore(appDeps(stable));
    other.start();
    stable.handlers().accounts({ ...other.getSnapshot().accounts, current: "Alex" });
    expect(stable.callsOf("checkUpdate")).toHaveLength(1);
  });

  it("suggests low-spec mode once, when the probe reports a low rate", () => {
    const storage = mapStorage();
    const look = recordingLook();
    const store = started({ storage, look });
    look.report!(17);
    expect(storage.map.get("tesk.lowSpecSuggested")).toBe("1");
    expect(store.getSnapshot().toasts.at(-1)?.text).toBe(store.getSnapshot().t("lowspec.suggest", 17));
    const again = recordingLook();
    started({ storage, look: again });
    expect(again.report).toBeNull();
  });
});

describe("toasts", () => {
  it("keeps three of four and removes each 4600 ms after it came", () => {
    const store = started();
    const app = () => store.getSnapshot();
    app().toast("one");
    vi.advanceTimersByTime(1000);
    app().toast("two");
    app().toast("three");
    app().toast("four");
    expect(app().toasts.map((toast) => toast.text)).toEqual(["two", "three", "four"]);
    vi.advanceTimersByTime(4599);
    expect(app().toasts).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(app().toasts).toEqual([]);
  });
});

describe("page switching", () => {
  // Each step goes to a page after the given wait (ms); then the switch is let finish.
  const cases: Array<[string, Array<[number, PageName]>, string[], PageName]> = [
    ["a plain switch", [[0, "logs"]], ["out home"], "logs"],
    ["back before the switch", [[0, "logs"], [40, "home"]], ["out home", "back home"], "home"],
    ["on before the switch", [[0, "logs"], [40, "about"]], ["out home", "out home"], "about"],
    ["back after the switch", [[0, "logs"], [150, "home"]], ["out home", "out logs"], "home"],
    ["the same page again", [[0, "home"]], [], "home"],
  ];
  it.each(cases)("%s", (_, steps, motions, shown) => {
    const seen: string[] = [];
    const store = started({
      fadeOutPage: (page) => void seen.push(`out ${page}`),
      returnToPage: (page) => void seen.push(`back ${page}`),
    });
    for (const [wait, page] of steps) {
      vi.advanceTimersByTime(wait);
      store.getSnapshot().go(page);
      expect(store.getSnapshot().page).toBe(page);
    }
    vi.advanceTimersByTime(100);
    expect(seen).toEqual(motions);
    expect(store.getSnapshot().shownPage).toBe(shown);
    vi.advanceTimersByTime(1000);
    expect(store.getSnapshot().shownPage).toBe(shown);
  });
});

describe("settings", () => {
  it("saves two changes within 300 ms once, with both", async () => {
    const store = started();
    store.getSnapshot().patchConfig({ memoryGb: 6 });
    vi.advanceTimersByTime(200);
    store.getSnapshot().patchConfig({ themeId: 3 });
    expect(store.getSnapshot().tint).toBe("midnight");
    vi.advanceTimersByTime(299);
    expect(fake.callsOf("saveConfig")).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(fake.callsOf("saveConfig")).toEqual([[expect.objectContaining({ memoryGb: 6, themeId: 3 })]]);
  });

  it("cancels a waiting save when the settings are reset", async () => {
    fake.answer("resetSettings", () => ({ ...sampleBoot().config, memoryGb: 2 }));
    const store = started();
    store.getSnapshot().patchConfig({ memoryGb: 8 });
    await store.getSnapshot().resetSettings();
    vi.advanceTimersByTime(1000);
    expect(fake.callsOf("saveConfig")).toHaveLength(0);
    expect(store.getSnapshot().config.memoryGb).toBe(2);
  });

  it("keeps its state and shows the failure when a save fails", async () => {
    fake.answer("saveConfig", () => {
      throw { code: "config.saveFailed" } satisfies CommandError;
    });
    const store = started();
    store.getSnapshot().patchConfig({ memoryGb: 5 });
    vi.advanceTimersByTime(300);
    await settle();
    expect(store.getSnapshot().config.memoryGb).toBe(5);
    expect(store.getSnapshot().toasts.at(-1)).toMatchObject({ kind: "error" });
  });
});

describe("launch and logs", () => {
  it("applies 2,500 log lines in one change, keeping the last 2000", () => {
    const store = started();
    let changes = 0;
    store.subscribe(() => changes++);
    for (let i = 0; i < 2500; i++) fake.handlers().launch({ type: "log", cls: "l-info", text: `line ${i}` });
    expect(changes).toBe(0);
    vi.advanceTimersByTime(100);
    expect(changes).toBe(1);
    const logs = store.getSnapshot().logs;
    expect(logs).toHaveLength(2000);
    expect(logs[0]?.text).toBe("line 500");
    expect(logs.at(-1)?.text).toBe("line 2499");
  });

  it("reads the manifest at once, and a cancelled launch returns to ready without a failure", () => {
    const store = started({ boot: sampleBoot({ logs: [{ cls: "l-info", text: "old" }] }) });
    store.getSnapshot().startLaunch("mc.example.org");
    expect(fake.callsOf("startLaunch")).toEqual([["mc.example.org"]]);
    expect(store.getSnapshot().logs).toEqual([]);
    expect(store.getSnapshot().launch).toMatchObject({ state: "check", sub: store.getSnapshot().t("launch.checkingManifest") });
    store.getSnapshot().startLaunch();
    expect(fake.callsOf("startLaunch")).toHaveLength(1);
    fake.handlers().launch({ type: "failed", code: "launch.cancelled" });
    expect(store.getSnapshot().launch).toMatchObject({ state: "idle", failed: false, title: store.getSnapshot().t("launch.ready") });
  });

  it("asks for an account or the required update before launching", async () => {
    const withoutAccount = started({ boot: sampleBoot({ accounts: noAccounts }) });
    withoutAccount.getSnapshot().startLaunch();
    expect(withoutAccount.getSnapshot().sheet).toBe("add");
    fake = fakeService();
    fake.answer("checkUpdate", () => update(true));
    const store = started();
    await settle();
    store.getSnapshot().openSheet(null);
    store.getSnapshot().startLaunch();
    expect(fake.callsOf("startLaunch")).toHaveLength(0);
    expect(store.getSnapshot().sheet).toBe("update");
    expect(store.getSnapshot().toasts.at(-1)).toMatchObject({ kind: "error", text: store.getSnapshot().t("error.launch.required") });
  });

  it("clears the launch and shows the failure when start_launch is refused", async () => {
    fake.answer("startLaunch", () => {
      throw { code: "launch.alreadyRunning" };
    });
    const store = started();
    store.getSnapshot().startLaunch();
    await settle();
    expect(store.getSnapshot().launch.state).toBe("idle");
    expect(store.getSnapshot().toasts.at(-1)?.kind).toBe("error");
  });
});

describe("sheets", () => {
  it("stays open while a long job runs, and closing the sign-in cancels it", () => {
    const store = started();
    const app = () => store.getSnapshot();
    app().startRepair();
    app().closeSheet();
    expect(app().sheet).toBe("repair-run");
    fake.handlers().repair({ type: "finished", result: { outcome: "success", latest: null } as never });
    expect(app().sheet).toBe("repair-done");
    app().closeSheet();
    expect(app().sheet).toBeNull();
    app().openSheet("ms");
    app().closeSheet();
    expect(fake.callsOf("cancelLogin")).toHaveLength(1);
  });

  it("folds the account list when a sheet opens over it", () => {
    const store = started();
    const app = () => store.getSnapshot();
    app().toggleAccounts();
    expect(app().accountsOpen).toBe(true);
    app().openSheet("add");
    expect(app()).toMatchObject({ sheet: "add", accountsOpen: false });
  });

  it("keeps the class sheet-open for 260 ms after the sheet closed", () => {
    const store = started();
    store.getSnapshot().openSheet("add");
    store.getSnapshot().closeSheet();
    expect(store.getSnapshot().sheetOpenClass).toBe(true);
    vi.advanceTimersByTime(260);
    expect(store.getSnapshot().sheetOpenClass).toBe(false);
  });

  it("closes the sign-in sheet on the reply only while it is still open, and stays quiet on a cancel", async () => {
    const login = deferred<never>();
    fake.answer("loginMicrosoft", () => login.promise);
    const store = started();
    const done = store.getSnapshot().loginMicrosoft(null);
    expect(store.getSnapshot().sheet).toBe("ms");
    login.reject({ code: "login.cancelled" });
    await done;
    expect(store.getSnapshot().sheet).toBeNull();
    expect(store.getSnapshot().toasts).toEqual([]);
  });

  it("turns a refused repair into a finished failure", async () => {
    fake.answer("startRepair", () => {
      throw { code: "repair.failure.gameRunning" };
    });
    const store = started();
    store.getSnapshot().startRepair();
    await settle();
    expect(store.getSnapshot().repair).toMatchObject({ phase: "finished", result: { outcome: "failed", failure: "gameRunning" } });
    expect(store.getSnapshot().sheet).toBe("repair-done");
  });
});

describe("game folder", () => {
  it("opens the sheet for a sound plan and finishes with the new folder", async () => {
    fake.answer("pickDirectory", () => "/new");
    fake.answer("planDirectory", (target: string) => ({ current: "/games/tesk", target, problem: null, sourceEmpty: false, targetEmpty: true, targetHasGame: false }));
    const store = started();
    await store.getSnapshot().pickDirectory();
    expect(store.getSnapshot().sheet).toBe("dir");
    store.getSnapshot().applyDirectory("move");
    expect(fake.callsOf("applyDirectory")).toEqual([["move", "/new"]]);
    fake.handlers().directory({ type: "progress", stage: "copying", done: 1, total: 4 });
    expect(store.getSnapshot().directory).toEqual({ phase: "moving", label: "dir.stage.copying", percent: 25 });
    store.getSnapshot().closeSheet();
    expect(store.getSnapshot().sheet).toBe("dir");
    fake.handlers().directory({ type: "finished", gameRoot: "/new", result: { oldRootKept: null, cleanupFailed: false } });
    expect(store.getSnapshot()).toMatchObject({ gameRoot: "/new", sheet: null, directory: { phase: "idle" } });
    expect(store.getSnapshot().toasts.at(-1)?.text).toBe(store.getSnapshot().t("dir.done"));
  });

  it("shows a plan's problem instead of the sheet", async () => {
    fake.answer("planDirectory", () => ({ problem: "notEmpty" }));
    const store = started();
    await store.getSnapshot().planDirectory("/x");
    expect(store.getSnapshot().sheet).toBeNull();
    expect(store.getSnapshot().toasts.at(-1)).toMatchObject({ kind: "error", text: store.getSnapshot().t("dir.problem.notEmpty") });
  });
});

describe("window events", () => {
  it("re-sends a finished session as tesk-session and marks a leaving window unless still", () => {
    const events = new EventTarget();
    const seen: unknown[] = [];
    events.addEventListener("tesk-session", (event) => seen.push((event as CustomEvent).detail));
    const store = started({ events });
    const session = { endedAt: 5, seconds: 70, code: 0, server: null, shots: [], crash: null };
    fake.handlers().sessionEnded(session);
    expect(seen).toEqual([session]);
    fake.handlers().leaving(true);
    expect(store.getSnapshot().leaving).toBe(true);
    const stillFake = fakeService();
    const still = createAppStore(appDeps(stillFake, { flags: flags("still") }));
    still.start();
    stillFake.handlers().leaving(true);
    expect(still.getSnapshot().leaving).toBe(false);
  });
});
