// The packs page's choice: the list of packs, the selected one (the game's own
// look while "compare" is held), its look loaded for the preview and the item
// sheet, and the switch of the pack the game uses next.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { loadPackLook, lookNeeds } from "../../scene/packs";
import type { PackLook } from "../../scene/packs";
import type { PackEntry } from "../../service/types";
import { useApp } from "../../state";
import { lookKey, packDisplayName, stripCodes, useButtonState, type UseState } from "./pack-rules";

/** Looks kept for going back to a pack: each holds every picture of its pack decoded. */
export const KEPT_LOOKS = 4;

/** A pack the window's drop installed; `at` tells two imports of one name apart. */
export interface Installed {
  name: string;
  at: number;
}

export interface LookSetup {
  shown: boolean;
  /** Looks are loaded once the preview takes them. */
  ready: boolean;
  installed: Installed | null;
  /** Puts a loaded look on the preview. */
  show: (look: PackLook) => void;
}

export interface PackChoice {
  packs: PackEntry[] | null;
  /** The selected pack's id; null for the game's own look. */
  selected: string | null;
  select: (id: string | null) => void;
  selectedPack: PackEntry | null;
  setComparing: (on: boolean) => void;
  /** The look last loaded for the selection (not while comparing). */
  look: PackLook | null;
  /** The look for the item sheet: the selection's own, or none while it loads. */
  sheetLook: PackLook | null;
  loading: boolean;
  failure: unknown;
  busy: boolean;
  buttonState: UseState;
  use: () => Promise<void>;
}

interface LoadedLook {
  key: string;
  look: PackLook;
}

export function usePackLook({ shown, ready, installed, show }: LookSetup): PackChoice {
  const { t, service, showError, toast } = useApp();
  const [packs, setPacks] = useState<PackEntry[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<LoadedLook | null>(null);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  const [comparing, setComparing] = useState(false);
  const [busy, setBusy] = useState(false);
  const cache = useRef(new Map<string, Promise<PackLook>>());

  const reload = useCallback(
    () =>
      service.packList().then(
        (list) => {
          setPacks(list);
          return list;
        },
        (error: unknown) => {
          showError(error);
          return null;
        },
      ),
    [service, showError],
  );

  useEffect(() => {
    if (shown) void reload();
  }, [shown, reload]);

  useEffect(() => {
    if (!installed) return;
    void reload().then((list) => {
      if (list?.some((pack) => pack.id === installed.name)) setSelected(installed.name);
    });
  }, [installed, reload]);

  const selectedPack = packs?.find((pack) => pack.id === selected) ?? null;
  const shownKey = comparing || selected === null ? "" : selectedPack ? lookKey(selectedPack) : null;
  const needs = useMemo(() => lookNeeds(), []);

  useEffect(() => {
    if (!ready || !shown || packs === null || shownKey === null) {
      if (packs !== null && selected !== null && !selectedPack) setSelected(null);
      return;
    }
    const packId = shownKey === "" ? null : selected;
    let current = true;
    setLoading(true);
    setFailure(null);
    const looks = cache.current;
    let promise = looks.get(shownKey);
    if (promise) {
      // Most recently used last, so the oldest is the one let go.
      looks.delete(shownKey);
    } else {
      promise = loadPackLook((paths) => service.packFiles(packId, paths), needs);
      const key = shownKey;
      const made = promise;
      promise.catch(() => {
        if (looks.get(key) === made) looks.delete(key);
      });
    }
    looks.set(shownKey, promise);
    for (const oldest of looks.keys()) {
      if (looks.size <= KEPT_LOOKS) break;
      looks.delete(oldest);
    }
    promise
      .then((look) => {
        if (!current) return;
        show(look);
        if (!comparing) setLoaded({ key: shownKey, look });
      })
      .catch((error: unknown) => current && setFailure(error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [ready, shown, packs, shownKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const buttonState = useButtonState(selected, packs ?? []);
  const use = async () => {
    setBusy(true);
    try {
      const list = await service.packUse(selected);
      setPacks(list);
      toast(selectedPack ? t("packs.used", stripCodes(packDisplayName(selectedPack))) : t("packs.usedNone"));
    } catch (error) {
      showError(error);
    } finally {
      setBusy(false);
    }
  };

  const look = loaded?.look ?? null;
  const sheetLook = selected === null || loaded?.key === (selectedPack ? lookKey(selectedPack) : "") ? look : null;
  return {
    packs,
    selected,
    select: setSelected,
    selectedPack,
    setComparing,
    look,
    sheetLook,
    loading,
    failure,
    busy,
    buttonState,
    use,
  };
}
