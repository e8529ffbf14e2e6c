// The cape side of the wardrobe: whether it is open, the current account's
// cape view, the picked item, the draft and the requests that change them.
// Plain TypeScript over the application store, so tests drive it without React.

import { failureCode } from "../../service/failure";
import type { CapeItem, CapesView, CommandError } from "../../service/types";
import type { AppValue } from "../../state";
import { createListeners, type Observable } from "../../state/store";
import { capeLabel } from "../../texts";
import { draftKey, itemOf, managing, shownCape, slotForGif, type CapeDraft } from "./cape-view";
import { capeNameFromFile } from "./names";
import { isAnimatedFile, prepareCapeImage, type ConvertGif, type DecodePicture, type PickedFile } from "./pictures";

export const CAPE_REFRESH_AFTER_MS = 30_000;

export interface CapeFields {
  studio: boolean;
  capes: CapesView | null;
  capesLoading: boolean;
  capePick: string | null;
  capeShown: CapeItem | null;
  capeWearing: boolean;
  capeDraft: CapeDraft | null;
  capeManaging: boolean;
  /** Built-in capes whose picture the game's own files do not hold. */
  capeMissing: readonly string[];
}

export interface CapeOperations {
  openStudio(): void;
  closeStudio(): void;
  reloadCapes(): Promise<void>;
  pickCape(key: string | null): void;
  wearPick(): Promise<void>;
  capeImage(item: CapeItem): Promise<string | null>;
  draftCape(file: PickedFile, slotKey?: string | null): Promise<void>;
  nameDraft(name: string): void;
  discardDraft(): void;
  sendDraft(): Promise<boolean>;
  renameCape(key: string, name: string): Promise<boolean>;
  deleteCape(key: string): Promise<boolean>;
  downloadCape(key: string): Promise<void>;
}

export type CapesValue = CapeFields & CapeOperations;

/** What the figure offers the cape state. */
export interface CapeFigure {
  celebrateCape(): void;
}

export interface CapeStoreDeps {
  app: Observable<AppValue>;
  /** The wardrobe starts open (the preview flag). */
  startOpen: boolean;
  now: () => number;
  randomId: () => string;
  decode: DecodePicture;
  convertGif: ConvertGif;
  figure: () => CapeFigure | null;
  /** Follows the worn cape's picture with the accent; null removes it. */
  followAccent: (source: { pictureUrl: () => Promise<string>; animation: CapeItem["animation"] } | null) => void;
  /** Where the window's focus events arrive. */
  focusEvents: EventTarget | null;
}

export interface CapeStore extends Observable<CapesValue> {
  start(): void;
  dispose(): void;
  /** Escape: discards a shown draft, else closes the open wardrobe; answers whether it did. */
  escape(): boolean;
}

interface PendingUpload {
  draftId: string;
  name: string;
  requestId: string;
  revision: number;
}

export function createCapeStore(deps: CapeStoreDeps): CapeStore {
  const listeners = createListeners();
  const app = () => deps.app.getSnapshot();
  const accountName = () => app().account?.name ?? null;

  let fields: Omit<CapeFields, "capeShown"> = {
    studio: deps.startOpen,
    capes: null,
    capesLoading: false,
    capePick: null,
    capeWearing: false,
    capeDraft: null,
    capeManaging: false,
    capeMissing: [],
  };
  let snapshot: CapesValue;
  let pictures = new Map<string, Promise<string | null>>();
  let pending: PendingUpload | null = null;
  let refreshedAt = -Infinity;
  let gateClosed = false;
  let followedAccount: string | null | undefined;
  let accentFollows = "";
  let unsubscribe: (() => void) | null = null;
  let started = false;

  function set(patch: Partial<typeof fields>): void {
    fields = { ...fields, ...patch };
    snapshot = build();
    listeners.notify();
    followWornAccent();
  }

  const showError = (failure: unknown) => app().showError(failure);
  const info = (key: string, ...args: unknown[]) => app().toast(app().t(key, ...args), "info");
  const labelOf = (item: CapeItem) => capeLabel(app().t, item);

  async function reloadCapes(): Promise<void> {
    const account = accountName();
    if (account === null) return;
    set({ capesLoading: true });
    refreshedAt = deps.now();
    try {
      const view = await app().service.capes(true);
      if (accountName() === account) set({ capes: view });
    } catch (failure) {
      if (accountName() === account) showError(failure);
    } finally {
      if (accountName() === account) set({ capesLoading: false });
    }
  }

  const refreshWhenStale = () => {
    if (deps.now() - refreshedAt > CAPE_REFRESH_AFTER_MS) void reloadCapes();
  };

  function followAccount(): void {
    const account = accountName();
    if (account === followedAccount) return;
    followedAccount = account;
    pictures = new Map();
    pending = null;
    const patch: Partial<typeof fields> = { capes: null, capePick: null, capeDraft: null, capesLoading: false, capeMissing: [] };
    if (account === null) patch.studio = false;
    set(patch);
    if (account === null) return;
    app()
      .service.capes(false)
      .then(
        (view) => {
          if (accountName() === account && fields.capes === null) set({ capes: view });
        },
        () => undefined,
      )
      .finally(() => {
        if (accountName() === account) void reloadCapes();
      });
  }

  function followWornAccent(): void {
    const view = fields.capes;
    const worn = itemOf(view, view?.worn ?? null);
    const on = app().config.capeAccent && worn?.hasImage === true;
    const signature = on && worn ? `${worn.key}@${worn.version}` : "";
    if (signature === accentFollows) return;
    accentFollows = signature;
    if (!on || !worn) deps.followAccent(null);
    else deps.followAccent({ pictureUrl: async () => (await capeImage(worn)) ?? "", animation: worn.animation });
  }

  function capeImage(item: CapeItem): Promise<string | null> {
    if (!item.hasImage) return Promise.resolve(null);
    if (item.key === draftKey) return Promise.resolve(fields.capeDraft?.src ?? null);
    const cacheKey = `${item.key}@${item.version}`;
    const known = pictures.get(cacheKey);
    if (known) return known;
    const cache = pictures;
    const builtin = item.group === "builtin";
    const request = app()
      .service.capeImage(item.key)
      .then(
        (picture) => {
          if (builtin && picture !== null && fields.capeMissing.includes(item.key))
            set({ capeMissing: fields.capeMissing.filter((key) => key !== item.key) });
          return picture;
        },
        () => {
          cache.delete(cacheKey);
          // A built-in picture comes from the game's own files: one they lack is missing, not late.
          if (builtin && cache === pictures && !fields.capeMissing.includes(item.key))
            set({ capeMissing: [...fields.capeMissing, item.key] });
          return null;
        },
      );
    cache.set(cacheKey, request);
    return request;
  }

  /** One upload, rename or delete at a time; the reply becomes the view. */
  async function managed(run: (account: string) => Promise<CapesView>, followUp: (view: CapesView) => void): Promise<boolean> {
    const account = accountName();
    if (account === null || gateClosed) return false;
    gateClosed = true;
    set({ capeManaging: true });
    try {
      const view = await run(account);
      if (accountName() !== account) return false;
      refreshedAt = deps.now();
      set({ capes: view });
      followUp(view);
      return true;
    } catch (failure) {
      if (accountName() === account) {
        showError(failure);
        const code = failureCode(failure);
        if (code === "cape.conflict" || code === "cape.gone") void reloadCapes();
      }
      return false;
    } finally {
      gateClosed = false;
      set({ capeManaging: false });
    }
  }

  const conflict = (): CommandError => ({ code: "cape.conflict" }) as CommandError;

  function revisionOf(key: string): number | null | undefined {
    const item = itemOf(fields.capes, key);
    return item ? item.revision : undefined;
  }

  const operations: CapeOperations = {
    openStudio() {
      if (app().launch.state !== "idle" || !app().account) return;
      if (app().accountsOpen) app().toggleAccounts();
      set({ capePick: null, studio: true });
      refreshWhenStale();
    },
    closeStudio() {
      set({ studio: false, capePick: null, capeDraft: null });
    },
    reloadCapes,
    pickCape(key) {
      set({ capePick: key });
    },
    async wearPick() {
      const key = fields.capePick ?? fields.capes?.worn ?? null;
      const item = itemOf(fields.capes, key);
      if (!item || fields.capeWearing) return;
      const account = accountName();
      const label = labelOf(item);
      set({ capeWearing: true });
      try {
        const view = await app().service.wearCape(item.key);
        if (accountName() !== account) return;
        set({ capes: view, capePick: null });
        deps.figure()?.celebrateCape();
        info("cape.worn", label);
      } catch (failure) {
        if (accountName() !== account) return;
        showError(failure);
        void reloadCapes();
      } finally {
        set({ capeWearing: false });
      }
    },
    capeImage,
    async draftCape(file, slotKey) {
      const account = accountName();
      const view = fields.capes;
      if (account === null || !managing(view)) return;
      const animated = isAnimatedFile(file);
      let slot: string | null = null;
      if (animated) {
        slot = slotForGif(view, slotKey, fields.capePick);
        if (!slot) return showError({ code: "cape.gif.noSlot" });
      } else if (view?.management?.canUpload === false) {
        return showError({ code: "cape.limit" });
      }
      let prepared;
      try {
        prepared = await prepareCapeImage(file, deps.decode, deps.convertGif);
      } catch (failure) {
        return showError(failure);
      }
      if (accountName() !== account) return;
      pending = null;
      set({
        capeDraft: { ...prepared, id: deps.randomId(), slot, name: animated ? "" : capeNameFromFile(file) },
        capePick: draftKey,
      });
    },
    nameDraft(name) {
      if (fields.capeDraft) set({ capeDraft: { ...fields.capeDraft, name } });
    },
    discardDraft() {
      set({ capeDraft: null, capePick: fields.capePick === draftKey ? null : fields.capePick });
    },
    async sendDraft() {
      const draft = fields.capeDraft;
      if (!draft) return false;
      const name = draft.name.trim();
      if (!draft.slot && name === "") return false;
      const view = fields.capes;
      if (!draft.slot && view?.mode === "library" && view.management?.canUpload === false) return false;
      let revision = 0;
      if (draft.slot) {
        const found = revisionOf(draft.slot);
        if (found === undefined) {
          showError(conflict());
          void reloadCapes();
          return false;
        }
        revision = found ?? 0;
      }
      if (!pending || pending.draftId !== draft.id || pending.name !== name)
        pending = { draftId: draft.id, name, requestId: deps.randomId(), revision };
      const record = pending;
      const service = app().service;
      let unavailable = false;
      const sent = await managed(
        async (account) => {
          try {
            if (draft.slot && draft.animation)
              return await service.uploadAnimatedCape(
                account,
                draft.slot,
                draft.pngBase64,
                draft.animation.frames,
                draft.animation.delays,
                record.revision,
                record.requestId,
              );
            return await service.uploadCape(account, name, draft.pngBase64, record.requestId);
          } catch (failure) {
            unavailable = failureCode(failure) === "cape.unavailable";
            throw failure;
          }
        },
        (reply) => {
          pending = null;
          const uploaded = reply.uploaded;
          const item = itemOf(reply, uploaded?.key ?? null);
          set({ capeDraft: null, capePick: uploaded?.key ?? null });
          deps.figure()?.celebrateCape();
          const label = item ? labelOf(item) : name;
          info(uploadToast(reply, Boolean(uploaded?.deduplicated && !draft.slot)), label);
        },
      );
      if (!sent && !unavailable && pending === record) pending = null;
      return sent;
    },
    renameCape(key, name) {
      const revision = revisionOf(key);
      return managed(
        (account) => (revision === undefined ? Promise.reject(conflict()) : app().service.renameCape(account, key, name, revision)),
        () => undefined,
      );
    },
    deleteCape(key) {
      const revision = revisionOf(key);
      const before = itemOf(fields.capes, key);
      const label = before ? labelOf(before) : "";
      return managed(
        (account) => (revision === undefined ? Promise.reject(conflict()) : app().service.deleteCape(account, key, revision)),
        () => {
          set({ capePick: null });
          info("cape.deleted", label);
        },
      );
    },
    async downloadCape(key) {
      const account = accountName();
      if (account === null) return;
      try {
        if (await app().service.downloadCape(account, key)) info("cape.saved");
      } catch (failure) {
        showError(failure);
      }
    },
  };

  function build(): CapesValue {
    return { ...fields, capeShown: shownCape(fields.capes, fields.capePick, fields.capeDraft), ...operations };
  }
  snapshot = build();

  const onFocus = () => {
    if (fields.studio) refreshWhenStale();
  };

  return {
    getSnapshot: () => snapshot,
    subscribe: listeners.add,
    start() {
      if (started) return;
      started = true;
      unsubscribe = deps.app.subscribe(() => {
        followAccount();
        followWornAccent();
      });
      deps.focusEvents?.addEventListener("focus", onFocus);
      followAccount();
    },
    dispose() {
      unsubscribe?.();
      unsubscribe = null;
      deps.focusEvents?.removeEventListener("focus", onFocus);
      started = false;
    },
    escape() {
      if (fields.capeDraft && fields.capePick === draftKey) {
        operations.discardDraft();
        return true;
      }
      if (fields.studio) {
        operations.closeStudio();
        return true;
      }
      return false;
    },
  };
}

// The upload's toast says whether the new cape is worn as the reply has it: an upload that is
// not worn automatically leaves the old cape on.
function uploadToast(reply: CapesView, deduplicated: boolean): string {
  const worn = reply.uploaded !== null && reply.worn === reply.uploaded.key;
  if (deduplicated) return worn ? "cape.deduplicated" : "cape.deduplicatedNotWorn";
  return worn ? "cape.uploaded" : "cape.uploadedNotWorn";
}
