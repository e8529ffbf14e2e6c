import { describe, expect, it } from "vitest";
import type { CapesView, SkinLibrary } from "../../service/types";
import { previewCapesView } from "../../service/preview-capes";
import { createAppStore, type AppStore } from "../../state/appStore";
import { appDeps, deferred, fakeService, flags, settle, steve, type FakeService } from "../../state/testkit";
import { createCapeStore, type CapeStore } from "./cape-store";
import { gameFilesMissing } from "./cape-view";
import { capeNameFromFile, cutToCodePoints, skinNameFromFile } from "./names";
import { prepareCapeImage, prepareSkin, type DecodePicture } from "./pictures";
import { createSkinStore } from "./skin-store";

const PNG_HEAD = [137, 80, 78, 71, 13, 10, 26, 10];

/** A file of `size` bytes starting with the PNG signature (or other bytes), whose picture "decodes" to width × height. */
function pictureFile(name: string, width: number, height: number, { size = 64, png = true, type = "image/png" } = {}) {
  const bytes = new Uint8Array(size);
  bytes.set(png ? PNG_HEAD : [1, 2, 3, 4, 5, 6, 7, 8]);
  bytes[8] = width >> 8;
  bytes[9] = width & 255;
  bytes[10] = height >> 8;
  bytes[11] = height & 255;
  return new File([bytes], name, { type });
}

const decodes: string[] = [];
/** Reads the size the test wrote after the signature; a file with zeros there does not decode. */
const decode: DecodePicture = async (base64) => {
  decodes.push(base64);
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const width = (bytes[8]! << 8) | bytes[9]!;
  const height = (bytes[10]! << 8) | bytes[11]!;
  if (!width || !height) throw new Error("no picture");
  return { width, height };
};

const failureOf = (promise: Promise<unknown>) => promise.then(() => null, (failure: unknown) => failure);

describe("names from files", () => {
  it.each([
    ["Night\u0007 §sky\u007f.png", "Night sky"],
    ["  spaced .png", "spaced"],
    [`${"a".repeat(60)}.png`, "a".repeat(40)],
    [`${"😀".repeat(45)}.png`, "😀".repeat(40)],
    ["no-extension", "no-extension"],
  ])("cape %j becomes %j", (name, expected) => {
    const cut = capeNameFromFile({ name });
    expect(cut).toBe(expected);
    expect(encodeURIComponent(cut)).toBeTruthy(); // throws on a lone surrogate
  });

  it("cuts skins to 32 code points and never splits a pair", () => {
    expect(skinNameFromFile({ name: `${"x".repeat(31)}😀😀.png` })).toBe(`${"x".repeat(31)}😀`);
    expect(cutToCodePoints("ab😀c", 3)).toBe("ab😀");
  });
});

describe("picture checks", () => {
  it.each([
    ["a 128 × 64 cape", pictureFile("c.png", 128, 64), null],
    ["the wrong ratio", pictureFile("c.png", 100, 64), { code: "cape.png.ratio", detail: "100\u00d764" }],
    ["too small", pictureFile("c.png", 32, 16), { code: "cape.png.size", detail: "32\u00d716" }],
    ["too large", pictureFile("c.png", 8192, 4096), { code: "cape.png.size", detail: "8192\u00d74096" }],
    ["other bytes", pictureFile("c.png", 128, 64, { png: false }), { code: "cape.png.notPng" }],
    ["a broken picture", pictureFile("c.png", 0, 0), { code: "cape.png.notPng" }],
  ])("a still cape: %s", async (_, file, expected) => {
    const outcome = await failureOf(prepareCapeImage(file, decode, () => Promise.reject(new Error("no GIF here"))));
    expect(outcome).toEqual(expected);
  });

  it("refuses a 3 MB cape before reading it as a picture", async () => {
    decodes.length = 0;
    const outcome = await failureOf(prepareCapeImage(pictureFile("c.png", 128, 64, { size: 3_000_000 }), decode, () => Promise.reject()));
    expect(outcome).toEqual({ code: "cape.png.tooLarge" });
    expect(decodes).toEqual([]);
  });

  it.each([
    ["64 × 32", pictureFile("s.png", 64, 32), true],
    ["64 × 64 without a type", pictureFile("s.png", 64, 64, { type: "" }), true],
    ["128 × 128", pictureFile("s.png", 128, 128), false],
    ["2 MB", pictureFile("s.png", 64, 64, { size: 2_000_000 }), false],
    ["not named or typed PNG", pictureFile("s.jpg", 64, 64, { type: "image/jpeg" }), false],
  ])("a skin of %s is taken: %s", async (_, file, taken) => {
    const outcome = await failureOf(prepareSkin(file, decode));
    expect(outcome).toEqual(taken ? null : { code: "skin.invalid" });
  });
});

interface Rig {
  fake: FakeService;
  app: AppStore;
  capes: CapeStore;
  ids: string[];
}

async function rig(view: CapesView = previewCapesView(null), launch: string | null = null): Promise<Rig> {
  const fake = fakeService();
  fake.answer("capes", () => view);
  const app = createAppStore(appDeps(fake, { flags: flags(launch ? `state=${launch}` : "") }));
  app.start();
  let counter = 0;
  const ids: string[] = [];
  const capes = createCapeStore({
    app,
    startOpen: false,
    now: () => 1_000_000,
    randomId: () => {
      const id = `id-${++counter}`;
      ids.push(id);
      return id;
    },
    decode,
    convertGif: () => Promise.reject({ code: "cape.gif.broken" }),
    figure: () => null,
    followAccent: () => undefined,
    focusEvents: null,
  });
  capes.start();
  await settle();
  return { fake, app, capes, ids };
}

const errorTexts = (app: AppStore) => app.getSnapshot().toasts.filter((toast) => toast.kind === "error").map((toast) => toast.text);

describe("the cape state", () => {
  it("lets one managed change run at a time", async () => {
    const { fake, capes } = await rig();
    const reply = deferred<CapesView>();
    fake.answer("renameCape", () => reply.promise);
    const first = capes.getSnapshot().renameCape("custom:1", "One");
    expect(await capes.getSnapshot().deleteCape("custom:2")).toBe(false);
    expect(capes.getSnapshot().capeManaging).toBe(true);
    reply.resolve(previewCapesView(null));
    expect(await first).toBe(true);
    expect(fake.callsOf("deleteCape")).toEqual([]);
    expect(capes.getSnapshot().capeManaging).toBe(false);
  });

  it("repeats the request id after the service was unreachable, and makes a new one for a new name", async () => {
    const { fake, capes } = await rig();
    await capes.getSnapshot().draftCape(pictureFile("Road.png", 128, 64));
    expect(capes.getSnapshot().capeDraft?.name).toBe("Road");
    fake.answer("uploadCape", () => Promise.reject({ code: "cape.unavailable" }));
    await capes.getSnapshot().sendDraft();
    await capes.getSnapshot().sendDraft();
    capes.getSnapshot().nameDraft("Street");
    await capes.getSnapshot().sendDraft();
    const requestIds = fake.callsOf("uploadCape").map((args) => args[3]);
    expect(requestIds[0]).toBe(requestIds[1]);
    expect(requestIds[2]).not.toBe(requestIds[0]);
    expect(capes.getSnapshot().capeDraft).not.toBeNull();
  });

  it("sends a typed name and picks what the reply uploaded", async () => {
    const { fake, app, capes } = await rig();
    const after = previewCapesView(null);
    after.items.push({ ...after.items.find((item) => item.key === "custom:1")!, key: "custom:9", name: "Road" });
    after.uploaded = { key: "custom:9", deduplicated: false };
    fake.answer("uploadCape", () => after);
    await capes.getSnapshot().draftCape(pictureFile("road.png", 128, 64));
    capes.getSnapshot().nameDraft("   ");
    expect(await capes.getSnapshot().sendDraft()).toBe(false);
    capes.getSnapshot().nameDraft(" Road ");
    expect(await capes.getSnapshot().sendDraft()).toBe(true);
    expect(fake.callsOf("uploadCape")[0]?.slice(0, 2)).toEqual(["Steve", "Road"]);
    expect(capes.getSnapshot().capePick).toBe("custom:9");
    expect(capes.getSnapshot().capeDraft).toBeNull();
    expect(app.getSnapshot().toasts.at(-1)?.kind).toBe("info");
  });

  it.each([
    [false, "custom:9", "Uploaded and wearing Road"],
    [false, "custom:1", "Uploaded Road"],
    [true, "custom:9", "Road is already in your library, so it is worn now"],
    [true, "custom:1", "Road is already in your library"],
  ])("after an upload (deduplicated %s) with %s worn, the toast says what is worn", async (deduplicated, worn, text) => {
    const { fake, app, capes } = await rig();
    const after = previewCapesView(null);
    after.items.push({ ...after.items.find((item) => item.key === "custom:1")!, key: "custom:9", name: "Road" });
    after.uploaded = { key: "custom:9", deduplicated };
    after.worn = worn;
    fake.answer("uploadCape", () => after);
    await capes.getSnapshot().draftCape(pictureFile("road.png", 128, 64));
    expect(await capes.getSnapshot().sendDraft()).toBe(true);
    expect(app.getSnapshot().toasts.at(-1)?.text).toBe(text);
  });

  it.each([
    ["a GIF with no slot that takes an upload", "full", pictureFile("a.gif", 128, 64, { type: "image/gif" }), "error.cape.gif.noSlot"],
    ["a PNG into a full library", "full", pictureFile("a.png", 128, 64), "error.cape.limit"],
  ])("refuses %s", async (_, variant, file) => {
    const view = previewCapesView(variant);
    view.items = view.items.map((item) => (item.group === "animated" ? { ...item, canUpload: false } : item));
    const { app, capes } = await rig(view);
    await capes.getSnapshot().draftCape(file);
    expect(capes.getSnapshot().capeDraft).toBeNull();
    expect(errorTexts(app)).toHaveLength(1);
  });

  it("fails a rename of a vanished cape as a conflict without a request, and reloads", async () => {
    const { fake, app, capes } = await rig();
    const asked = fake.callsOf("capes").length;
    expect(await capes.getSnapshot().renameCape("custom:404", "Gone")).toBe(false);
    await settle();
    expect(fake.callsOf("renameCape")).toEqual([]);
    expect(fake.callsOf("capes").length).toBe(asked + 1);
    expect(errorTexts(app)).toEqual([app.getSnapshot().t("error.cape.conflict")]);
  });

  it("drops a reply that comes back for another account", async () => {
    const { fake, app, capes } = await rig();
    const reply = deferred<CapesView>();
    fake.answer("wearCape", () => reply.promise);
    capes.getSnapshot().pickCape("custom:2");
    const wearing = capes.getSnapshot().wearPick();
    app.getSnapshot().setAccounts({ ...steve, current: "Alex" });
    reply.resolve({ ...previewCapesView(null), worn: "custom:2" });
    await wearing;
    expect(capes.getSnapshot().capes?.worn).not.toBe("custom:2");
  });

  it("opens only from an idle dock with an account, and closes when the account goes", async () => {
    const idle = await rig();
    idle.capes.getSnapshot().openStudio();
    expect(idle.capes.getSnapshot().studio).toBe(true);
    idle.app.getSnapshot().setAccounts({ current: null, accounts: [], storageFailure: false });
    expect(idle.capes.getSnapshot().studio).toBe(false);

    const busy = await rig(previewCapesView(null), "launch");
    expect(busy.app.getSnapshot().launch.state).not.toBe("idle");
    busy.capes.getSnapshot().openStudio();
    expect(busy.capes.getSnapshot().studio).toBe(false);
  });

  it("marks a built-in cape whose picture the game's files lack as missing, until a picture comes", async () => {
    const { fake, capes } = await rig();
    const view = capes.getSnapshot().capes!;
    const builtin = view.items.find((item) => item.group === "builtin")!;
    const custom = view.items.find((item) => item.group === "custom")!;
    let answer: () => Promise<string | null> = () => Promise.reject({ code: "cape.unavailable" });
    fake.answer("capeImage", () => answer());
    expect(await capes.getSnapshot().capeImage(builtin)).toBeNull();
    expect(await capes.getSnapshot().capeImage(custom)).toBeNull();
    expect(capes.getSnapshot().capeMissing).toEqual([builtin.key]);
    answer = () => Promise.resolve("data:image/png;base64,AA==");
    expect(await capes.getSnapshot().capeImage(builtin)).toBe("data:image/png;base64,AA==");
    expect(capes.getSnapshot().capeMissing).toEqual([]);
  });

  it("reads the game's own files as missing only when every built-in cape lacks its picture", () => {
    const view = previewCapesView(null);
    const builtins = view.items.filter((item) => item.group === "builtin").map((item) => item.key);
    expect(gameFilesMissing(view, builtins)).toBe(true);
    expect(gameFilesMissing(view, builtins.slice(1))).toBe(false);
    expect(gameFilesMissing({ ...view, items: view.items.filter((item) => item.group !== "builtin") }, [])).toBe(false);
  });

  it("tolerates two capes with the same key in the view", async () => {
    const view = previewCapesView(null);
    view.items.push({ ...view.items.find((item) => item.key === "custom:1")! });
    const { capes } = await rig(view);
    capes.getSnapshot().pickCape("custom:1");
    expect(capes.getSnapshot().capeShown?.key).toBe("custom:1");
  });
});

describe("the skin state", () => {
  it("loads on opening the skin tab, picks an added skin and returns the pick to the worn skin on closing", async () => {
    const { fake, app, capes } = await rig();
    const library = (items: SkinLibrary["items"], worn: string | null = null): SkinLibrary => ({
      items,
      worn,
      own: "own-skin",
      ownSlim: false,
      account: "MICROSOFT",
      full: false,
    });
    const kept = { id: "a".repeat(20), name: "Kept", slim: false, addedAt: 1, image: "kept-skin" };
    const added = { id: "b".repeat(20), name: "steve", slim: true, addedAt: 2, image: "new-skin" };
    fake.answer("skinLibrary", () => library([kept], kept.id));
    fake.answer("skinAdd", () => library([kept, added], kept.id));
    const skins = createSkinStore({ app, studio: capes, decode });
    skins.start();
    expect(fake.callsOf("skinLibrary")).toEqual([]);
    skins.getSnapshot().openWardrobe(pictureFile("steve.png", 64, 64));
    await settle();
    await settle();
    expect(fake.callsOf("skinLibrary")).toHaveLength(1);
    expect(fake.callsOf("skinAdd")[0]?.[0]).toBe("steve");
    expect(skins.getSnapshot().pick).toBe(added.id);
    expect(skins.getSnapshot().shown).toMatchObject({ id: added.id, src: "new-skin", slim: true, kept: true });
    capes.getSnapshot().closeStudio();
    expect(skins.getSnapshot().pick).toBe(kept.id);
    expect(skins.getSnapshot().shown).toBeNull();
  });
});
