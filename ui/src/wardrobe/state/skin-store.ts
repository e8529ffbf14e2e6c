// The skin side of the wardrobe: the tab, the current account's skin library,
// the picked skin and the requests that change them. It follows the account
// and the wardrobe's open state.

import type { SkinLibrary } from "../../service/types";
import type { AppValue } from "../../state";
import { createGeneration } from "../../state/generation";
import type { ShownSkin, SkinsValue, WardrobeTab } from "../../state/skins";
import { createListeners, type Observable } from "../../state/store";
import { skinNameFromFile } from "./names";
import { prepareSkin, type DecodePicture, type PickedFile } from "./pictures";

export interface SkinStoreDeps {
  app: Observable<AppValue>;
  /** The wardrobe's open state and how to open it. */
  studio: Observable<{ studio: boolean; openStudio(): void }>;
  decode: DecodePicture;
}

export interface SkinStore extends Observable<SkinsValue> {
  start(): void;
  dispose(): void;
}

type SkinFields = Pick<SkinsValue, "tab" | "skins" | "loading" | "pick" | "busy" | "wearing">;

export function shownSkin(fields: SkinFields, app: AppValue): ShownSkin {
  const kept = fields.skins?.items.find((item) => item.id === fields.pick);
  if (kept) return { id: kept.id, name: kept.name, src: kept.image, slim: kept.slim, kept: true };
  return {
    id: "own",
    name: app.account?.name ?? "",
    src: fields.skins?.own ?? (app.account ? app.skinOf(app.account) : null),
    slim: fields.skins?.ownSlim ?? false,
    kept: false,
  };
}

export function createSkinStore(deps: SkinStoreDeps): SkinStore {
  const listeners = createListeners();
  const app = () => deps.app.getSnapshot();
  const generation = createGeneration();
  let fields: SkinFields = { tab: "cape", skins: null, loading: false, pick: "own", busy: false, wearing: false };
  let snapshot: SkinsValue;
  let followedAccount: string | null | undefined;
  let tabWasOpen = false;
  let unsubscribers: Array<() => void> = [];

  const tabOpen = () => deps.studio.getSnapshot().studio && fields.tab === "skin";

  function set(patch: Partial<SkinFields>): void {
    fields = { ...fields, ...patch };
    // A worn skin that becomes known while the own skin is picked takes the pick.
    if (fields.pick === "own" && fields.skins?.worn) fields = { ...fields, pick: fields.skins.worn };
    snapshot = build();
    listeners.notify();
  }

  async function reload(): Promise<void> {
    const mine = generation.raise();
    set({ loading: true });
    try {
      const view = await app().service.skinLibrary();
      if (generation.isCurrent(mine)) set({ skins: view });
    } catch (failure) {
      if (generation.isCurrent(mine)) app().showError(failure);
    } finally {
      if (generation.isCurrent(mine)) set({ loading: false });
    }
  }

  /** One library change: the reply becomes the view, and the follow-up sees it with the view before. */
  async function change(run: () => Promise<SkinLibrary>, followUp: (view: SkinLibrary, before: SkinLibrary | null) => void) {
    set({ busy: true });
    const before = fields.skins;
    try {
      const view = await run();
      set({ skins: view });
      followUp(view, before);
    } catch (failure) {
      app().showError(failure);
    } finally {
      set({ busy: false });
    }
  }

  const service = () => app().service;

  const operations = {
    setTab(tab: WardrobeTab) {
      set({ tab });
      follow();
    },
    reload,
    pickSkin(id: string) {
      set({ pick: id });
    },
    async addSkin(file: PickedFile) {
      set({ busy: true });
      let pngBase64: string;
      try {
        pngBase64 = await prepareSkin(file, deps.decode);
      } catch (failure) {
        set({ busy: false });
        app().showError(failure);
        return;
      }
      await change(
        () => service().skinAdd(skinNameFromFile(file), pngBase64, null),
        (view, before) => {
          const known = new Set(before?.items.map((item) => item.id) ?? []);
          const added = view.items.find((item) => !known.has(item.id)) ?? view.items[0];
          if (added) set({ pick: added.id });
        },
      );
    },
    keepOwn: () =>
      change(
        () => service().skinKeepOwn(),
        (view) => {
          if (view.worn) set({ pick: view.worn });
        },
      ),
    renameSkin: (id: string, name: string) => change(() => service().skinUpdate(id, { name }), () => undefined),
    setSlim: (id: string, slim: boolean) => change(() => service().skinUpdate(id, { slim }), () => undefined),
    removeSkin: (id: string) =>
      change(
        () => service().skinRemove(id),
        () => {
          if (fields.pick === id) set({ pick: "own" });
        },
      ),
    async wearSkin() {
      const view = fields.skins;
      if (!view || fields.pick === "own" || fields.pick === view.worn || fields.wearing) return;
      set({ wearing: true });
      try {
        const reply = await service().skinWear(fields.pick);
        set({ skins: reply });
        app().toast(app().t(reply.account === "OFFLINE" ? "skin.wornOffline" : "skin.worn"), "info");
      } catch (failure) {
        app().showError(failure);
      } finally {
        set({ wearing: false });
      }
    },
    openWardrobe(file?: File | null) {
      set({ tab: "skin" });
      deps.studio.getSnapshot().openStudio();
      follow();
      if (file) void operations.addSkin(file);
    },
  };

  function build(): SkinsValue {
    return { ...fields, shown: tabOpen() ? shownSkin(fields, app()) : null, ...operations };
  }
  snapshot = build();

  /** Follows the account and the tab: a new account clears the view, an opening tab reloads it. */
  function follow(): void {
    const account = app().account?.name ?? null;
    const accountChanged = account !== followedAccount;
    if (accountChanged) {
      followedAccount = account;
      generation.raise();
      set({ skins: null, pick: "own", loading: false });
    }
    const open = tabOpen();
    const opened = open && !tabWasOpen;
    const closed = !open && tabWasOpen;
    tabWasOpen = open;
    if (closed) set({ pick: fields.skins?.worn ?? "own" });
    if (opened || (open && accountChanged)) void reload();
    else set({});
  }

  return {
    getSnapshot: () => snapshot,
    subscribe: listeners.add,
    start() {
      if (unsubscribers.length > 0) return;
      unsubscribers = [deps.app.subscribe(follow), deps.studio.subscribe(follow)];
      follow();
    },
    dispose() {
      for (const stop of unsubscribers) stop();
      unsubscribers = [];
    },
  };
}
