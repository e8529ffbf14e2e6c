import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnnouncementList, CommunityStatus, HomeScene, Session } from "../service/types";
import { createAppStore, type AppStore } from "./appStore";
import { createExtrasStore } from "./extrasStore";
import { appDeps, deferred, fakeService, flags, mapStorage, sampleBoot, settle, type FakeService } from "./testkit";

const crashed = (endedAt: number): Session => ({
  endedAt,
  seconds: 30,
  code: 1,
  server: null,
  shots: [],
  crash: { cause: "outOfMemory", detail: "", report: null },
});

let fake: FakeService;
let events: EventTarget;
let app: AppStore;

beforeEach(() => {
  vi.useFakeTimers();
  fake = fakeService();
  events = new EventTarget();
});

afterEach(() => {
  vi.useRealTimers();
});

function extras(
  patch: {
    session?: Session | null;
    storage?: ReturnType<typeof mapStorage>;
    query?: string;
    hidden?: () => boolean;
    visibility?: EventTarget;
  } = {},
) {
  app = createAppStore(appDeps(fake, { events, flags: flags(patch.query ?? "") }));
  app.start();
  const store = createExtrasStore({
    service: fake.service,
    app,
    session: patch.session ?? null,
    flags: flags(patch.query ?? ""),
    storage: patch.storage ?? mapStorage(),
    events,
    hidden: patch.hidden ?? (() => false),
    visibility: patch.visibility,
    now: () => Date.now(),
  });
  store.start();
  return store;
}

const sessionEvent = (session: Session) => events.dispatchEvent(new CustomEvent("tesk-session", { detail: session }));

describe("crash sheet", () => {
  it("opens once per crashed session, and waits for an open sheet to close", () => {
    extras({ session: crashed(1) });
    expect(app.getSnapshot().sheet).toBe("crash");
    app.getSnapshot().closeSheet();
    sessionEvent(crashed(1));
    expect(app.getSnapshot().sheet).toBeNull();
    app.getSnapshot().openSheet("add");
    sessionEvent(crashed(2));
    expect(app.getSnapshot().sheet).toBe("add");
    app.getSnapshot().closeSheet();
    expect(app.getSnapshot().sheet).toBe("crash");
  });

  it("acknowledges a dismissed session", () => {
    const store = extras({ session: crashed(1) });
    store.getSnapshot().dismissSession();
    expect(store.getSnapshot().session).toBeNull();
    expect(fake.callsOf("ackSession")).toHaveLength(1);
  });
});

describe("announcement notice", () => {
  const list: AnnouncementList = { items: [{ id: 7, popupVersion: 2, title: "short" }] };

  it("opens 900 ms after it is known on the home page, and a dismissed one stays away until its version changes", async () => {
    fake.answer("announcements", () => list);
    fake.answer("announcement", () => ({ id: 7, title: "full", summary: "", body: "", blocks: [] }));
    const storage = mapStorage();
    const store = extras({ storage });
    await settle();
    expect(store.getSnapshot().notice).toMatchObject({ title: "full", popupVersion: 2 });
    vi.advanceTimersByTime(899);
    expect(app.getSnapshot().sheet).toBeNull();
    vi.advanceTimersByTime(1);
    expect(app.getSnapshot().sheet).toBe("notice");
    store.getSnapshot().dismissNotice();
    expect(JSON.parse(storage.map.get("tesk.dismissed")!)).toEqual(["notice:7:2"]);

    const again = extras({ storage });
    await settle();
    expect(again.getSnapshot().notice).toBeNull();
    fake.answer("announcements", () => ({ items: [{ id: 7, popupVersion: 3 }] }));
    const newer = extras({ storage });
    await settle();
    expect(newer.getSnapshot().notice).toMatchObject({ popupVersion: 3 });
  });

  it("waits while another page is shown and is not asked in still mode", async () => {
    fake.answer("announcements", () => list);
    extras();
    app.getSnapshot().go("logs");
    await settle();
    vi.advanceTimersByTime(5000);
    expect(app.getSnapshot().sheet).toBeNull();
    fake = fakeService();
    extras({ query: "still" });
    expect(fake.callsOf("announcements")).toHaveLength(0);
    expect(fake.callsOf("onlineCount")).toHaveLength(0);
  });

  it("is asked in still mode for a notice sheet opened from the address", async () => {
    fake.answer("announcements", () => list);
    const store = extras({ query: "still&modal=notice" });
    await settle();
    expect(app.getSnapshot().sheet).toBe("notice");
    expect(store.getSnapshot().notice).not.toBeNull();
    expect(fake.callsOf("onlineCount")).toHaveLength(0);
  });
});

describe("players online", () => {
  it("asks every minute while shown, and at once on showing after an ask skipped while hidden", async () => {
    let hidden = true;
    const visibility = new EventTarget();
    const show = async (now: boolean) => {
      hidden = !now;
      visibility.dispatchEvent(new Event("visibilitychange"));
      await settle();
    };
    fake.answer("onlineCount", () => 1200);
    const store = extras({ hidden: () => hidden, visibility });
    expect(fake.callsOf("onlineCount")).toHaveLength(0);
    await show(true);
    expect(fake.callsOf("onlineCount")).toHaveLength(1);
    expect(store.getSnapshot().onlineCount).toBe(1200);
    await show(true); // nothing was skipped
    expect(fake.callsOf("onlineCount")).toHaveLength(1);
    vi.advanceTimersByTime(60_000);
    expect(fake.callsOf("onlineCount")).toHaveLength(2);
    // A game hides the window over a tick; it asks again as it comes back.
    await show(false);
    vi.advanceTimersByTime(60_000);
    expect(fake.callsOf("onlineCount")).toHaveLength(2);
    await show(true);
    expect(fake.callsOf("onlineCount")).toHaveLength(3);
  });
});

describe("community status", () => {
  it("drops a reply that arrives after the account changed", async () => {
    const reply = deferred<CommunityStatus>();
    fake.answer("communityStatus", () => reply.promise);
    const store = extras();
    expect(store.getSnapshot().communityLoading).toBe(true);
    fake.handlers().accounts({ ...sampleBoot().accounts, current: "Alex" });
    expect(store.getSnapshot().community).toMatchObject({ mode: "offline" });
    reply.resolve({ mode: "linked", capabilities: ["activity_v1"], account: null });
    await settle();
    expect(store.getSnapshot().community).toMatchObject({ mode: "offline" });
    expect(store.getSnapshot().can("activity_v1")).toBe(false);
  });

  it("reads a failed status as unavailable", async () => {
    fake.answer("communityStatus", () => {
      throw { code: "community.failed" };
    });
    const store = extras();
    await settle();
    expect(store.getSnapshot()).toMatchObject({ community: { mode: "unavailable" }, communityLoading: false });
  });
});

describe("home scene and backdrop", () => {
  it("stops offering a scene when its end timer fires", async () => {
    const scene: HomeScene = { id: "s", revision: 1, endsAt: Date.now() + 10_000, footX: 0.5, footY: 0.8, action: "dance", caption: "", photo: "" };
    fake.answer("homeScene", () => scene);
    const store = extras();
    await settle();
    expect(fake.callsOf("homeScene")).toEqual([[false], [true]]);
    expect(store.getSnapshot().homeScene).toBe(scene);
    vi.advanceTimersByTime(10_000);
    expect(store.getSnapshot().homeScene).toBeNull();
  });

  it("ignores the start-up backdrop once the user set one", async () => {
    const first = deferred<string | null>();
    fake.answer("backdropImage", () => first.promise);
    fake.answer("backdropSet", () => "data:new");
    const store = extras();
    expect(await store.getSnapshot().setBackdrop(null)).toBe(true);
    first.resolve("data:old");
    await settle();
    expect(store.getSnapshot().backdrop).toBe("data:new");
  });
});

describe("hidden items", () => {
  it("hides an item for the current account only", () => {
    const store = extras();
    store.getSnapshot().hide("bind");
    expect(store.getSnapshot().hidden("bind")).toBe(true);
    expect(store.getSnapshot().dismissed).toEqual(["MICROSOFT:Steve|bind"]);
    fake.handlers().accounts({ ...sampleBoot().accounts, current: "Alex" });
    expect(store.getSnapshot().hidden("bind")).toBe(false);
  });
});
