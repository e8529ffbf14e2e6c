// The page "packs": the resource packs of the game folder beside a live 3D
// preview of the selected one with the game's heads-up display, the item sheet
// of what the pack redraws, and the switch of the pack the game uses next.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Icon, Segmented, SurfaceRim, Switch } from "../../controls";
import { PACK_INSTALLED_EVENT } from "../../drop";
import { usePageShown } from "../../effects/page-shown";
import { PageHead, PageView } from "../../page-parts";
import { createPackPreview, loadPackLook, lookNeeds, PackGlyph, SHEET_ENTRIES, swordOf, TIERS } from "../../scene/packs";
import type { PackLook, PackPreview, PreviewView, SheetEntry, Tier } from "../../scene/packs";
import type { PackEntry } from "../../service/types";
import { useApp } from "../../state";
import { countText, errorText, formatBytes, formatCount, type TextFunction } from "../../texts";
import { FoldControl } from "./FoldControl";
import { isNewerFormat, lookKey, packDisplayName, packTextRuns, stripCodes, useButtonState } from "./pack-rules";
import "./packs.css";

const PAGE = "packs";
const FOLD_KEY = "tesk.packs.sceneFolded";

/** A pack the window's drop installed; `at` tells two imports of one name apart. */
interface Installed {
  name: string;
  at: number;
}

export function PacksPage() {
  // Imports are followed even before the page is first shown, so the pack is selected then.
  const [installed, setInstalled] = useState<Installed | null>(null);
  useEffect(() => {
    let count = 0;
    const take = (event: Event) => setInstalled({ name: (event as CustomEvent<string>).detail, at: ++count });
    window.addEventListener(PACK_INSTALLED_EVENT, take);
    return () => window.removeEventListener(PACK_INSTALLED_EVENT, take);
  }, []);
  return (
    <PageView name={PAGE}>
      <OnceShown>
        <PacksContent installed={installed} />
      </OnceShown>
    </PageView>
  );
}

/** Draws its children from the first time the page is shown on. */
function OnceShown({ children }: { children: ReactNode }) {
  const shown = usePageShown();
  const [seen, setSeen] = useState(shown);
  useEffect(() => {
    if (shown) setSeen(true);
  }, [shown]);
  return seen || shown ? children : null;
}

export function PackText({ text }: { text: string }) {
  return (
    <>
      {packTextRuns(text).map((run, index) =>
        run.color || run.bold || run.italic ? (
          <span
            key={index}
            style={{ color: run.color, fontWeight: run.bold ? 600 : undefined, fontStyle: run.italic ? "italic" : undefined }}
          >
            {run.text}
          </span>
        ) : (
          run.text
        ),
      )}
    </>
  );
}

interface LoadedLook {
  key: string;
  look: PackLook;
}

function PacksContent({ installed }: { installed: Installed | null }) {
  const app = useApp();
  const { t, service, showError, toast, account, skinOf } = app;
  const shown = usePageShown();
  const [packs, setPacks] = useState<PackEntry[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<LoadedLook | null>(null);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  const [view, setView] = useState<PreviewView>("world");
  const [tier, setTier] = useState<Tier>("diamond");
  const [burning, setBurning] = useState(false);
  const [comparing, setComparing] = useState(false);
  const [ready, setReady] = useState(false);
  const [noWebgl, setNoWebgl] = useState(false);
  const [busy, setBusy] = useState(false);
  const preview = useRef<PackPreview | null>(null);
  const creating = useRef(false);
  const cache = useRef(new Map<string, Promise<PackLook>>());
  const canvas3d = useRef<HTMLCanvasElement>(null);
  const hud = useRef<HTMLCanvasElement>(null);
  const cross = useRef<HTMLCanvasElement>(null);
  const box = useRef<HTMLDivElement>(null);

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

  // The preview is made the first time the page is shown, and lives as long as the page.
  useEffect(() => {
    if (!shown || creating.current || noWebgl || !canvas3d.current || !hud.current || !cross.current) return;
    creating.current = true;
    createPackPreview(canvas3d.current, hud.current, cross.current).then(
      (made) => {
        preview.current = made;
        setReady(true);
      },
      (error: unknown) => {
        console.error("pack preview", error);
        setNoWebgl(true);
      },
    );
  }, [shown, noWebgl]);
  useEffect(
    () => () => {
      preview.current?.dispose();
      preview.current = null;
    },
    [],
  );
  useEffect(() => {
    if (ready) preview.current?.setActive(shown);
  }, [ready, shown]);
  useEffect(() => {
    const element = box.current;
    if (!ready || !element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => preview.current?.resize());
    observer.observe(element);
    return () => observer.disconnect();
  }, [ready]);
  const skin = skinOf(account);
  useEffect(() => {
    if (ready) preview.current?.setSkin(skin).catch(() => undefined);
  }, [ready, skin]);
  useEffect(() => {
    if (ready) preview.current?.setView(view);
  }, [ready, view]);
  useEffect(() => {
    if (ready) preview.current?.setTier(tier);
  }, [ready, tier]);
  useEffect(() => {
    if (ready) preview.current?.setBurning(burning);
  }, [ready, burning]);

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
    let promise = cache.current.get(shownKey);
    if (!promise) {
      promise = loadPackLook((paths) => service.packFiles(packId, paths), needs);
      cache.current.set(shownKey, promise);
      const key = shownKey;
      promise.catch(() => cache.current.delete(key));
    }
    promise
      .then((look) => {
        if (!current) return;
        preview.current?.show(look);
        if (!comparing) setLoaded({ key: shownKey, look });
      })
      .catch((error: unknown) => current && setFailure(error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [ready, shown, packs, shownKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const useState_ = useButtonState(selected, packs ?? []);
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

  return (
    <div className="packs-page">
      <PageHead title={t("packs.title")} count={packs && packs.length > 0 ? countText(t, "packs.count", packs.length, formatCount(packs.length)) : null}>
        <button type="button" className="doc-button glass" data-rim="" onClick={() => service.openPacksFolder().catch(showError)}>
          <Icon name="folder" />
          {t("packs.folder")}
          <SurfaceRim />
        </button>
      </PageHead>
      <div className="packs-body">
        <section className="block st glass pack-list" data-rim="">
          <div className="pack-scroll" role="listbox" aria-label={t("packs.title")}>
            <PackRow
              selected={selected === null}
              onSelect={() => setSelected(null)}
              icon={<GrassTile />}
              name={t("packs.vanilla")}
              detail={t("packs.vanillaHint")}
              id=""
            />
            {packs?.length === 0 && (
              <div className="pack-empty">
                <strong>{t("packs.empty")}</strong>
                <span>{t("packs.emptyHint")}</span>
              </div>
            )}
            {packs?.map((pack) => (
              <PackRow
                key={pack.id}
                id={pack.id}
                selected={selected === pack.id}
                onSelect={() => setSelected(pack.id)}
                icon={pack.icon ? <img className="pack-icon" src={pack.icon} alt="" /> : <span className="pack-icon plain" />}
                name={<PackText text={packDisplayName(pack)} />}
                detail={pack.description ? <PackText text={pack.description} /> : formatBytes(pack.bytes)}
                tags={<PackTags pack={pack} t={t} />}
              />
            ))}
          </div>
          <SurfaceRim />
        </section>
        <section className="block st glass pack-stage" data-rim="">
          <div className="pack-box" ref={box}>
            <canvas ref={canvas3d} className="pack-3d" />
            <canvas ref={cross} className="pack-cross" />
            <canvas ref={hud} className="pack-hud" />
            {noWebgl ? (
              <div className="pack-cover">{t("packs.noWebgl")}</div>
            ) : failure !== null ? (
              <div className="pack-cover failed">{errorText(t, failure)}</div>
            ) : loading ? (
              <span className="pack-loading">{t("packs.loading")}</span>
            ) : null}
            {look && !look.game && <span className="pack-note">{t("packs.noGame")}</span>}
            {selectedPack && isNewerFormat(selectedPack) && <span className="pack-note newer">{t("packs.newFormatHint")}</span>}
          </div>
          <div className="pack-controls">
            <FoldControl
              storageKey={FOLD_KEY}
              label={t("packs.scene")}
              openTip={t("packs.sceneOpen")}
              closeTip={t("packs.sceneClose")}
              leaves={[
                <Segmented
                  key="view"
                  small
                  value={view}
                  onChange={setView}
                  options={[
                    { value: "world", label: t("packs.view.world") },
                    { value: "hand", label: t("packs.view.hand") },
                  ]}
                />,
                <Segmented
                  key="tier"
                  small
                  value={tier}
                  onChange={setTier}
                  options={TIERS.map((value) => ({ value, label: t(`packs.tier.${value}`) }))}
                />,
                <label key="fire" className="pack-switch">
                  <Switch on={burning} label={t("packs.burning")} onChange={setBurning} />
                  <span>{t("packs.burning")}</span>
                </label>,
              ]}
              summary={
                <span className="pack-summary">
                  <span>{t(`packs.view.${view}`)}</span>
                  {look ? <PackGlyph look={look} model={swordOf(tier)} size={18} /> : <span>{t(`packs.tier.${tier}`)}</span>}
                  {burning &&
                    (look ? <PackGlyph look={look} picture="blocks/fire_layer_0" size={18} live={shown} /> : <span>{t("packs.burning")}</span>)}
                </span>
              }
            />
            <div className="pack-buttons">
              {selected !== null && (
                <button
                  type="button"
                  className="pill-button pack-compare"
                  onPointerDown={() => setComparing(true)}
                  onPointerUp={() => setComparing(false)}
                  onPointerLeave={() => setComparing(false)}
                  onPointerCancel={() => setComparing(false)}
                >
                  {t("packs.compare")}
                </button>
              )}
              <button
                type="button"
                className="pill-button accent pack-use"
                disabled={busy || useState_ === "current"}
                onClick={() => void use()}
              >
                {useState_ === "current" ? (
                  <>
                    <Icon name="check" /> {t("packs.using")}
                  </>
                ) : (
                  t(useState_ === "use" ? "packs.use" : "packs.useNone")
                )}
              </button>
            </div>
          </div>
          <p className="pack-hint">{t(view === "world" ? "packs.hint.world" : "packs.hint.hand")}</p>
          {sheetLook && <ItemSheet look={sheetLook} withPack={selected !== null} t={t} />}
          <SurfaceRim />
        </section>
      </div>
    </div>
  );
}

function GrassTile() {
  return (
    <span className="pack-icon grass" aria-hidden="true">
      <svg viewBox="0 0 20 22" focusable="false">
        <path fill="#7fb238" d="M10 1 19 5.5 10 10 1 5.5z" />
        <path fill="#8a5a3c" d="M1 5.5 10 10v11L1 16.5z" />
        <path fill="#6e4630" d="M19 5.5 10 10v11l9-4.5z" />
      </svg>
    </span>
  );
}

interface PackRowProps {
  id: string;
  selected: boolean;
  onSelect: () => void;
  icon: ReactNode;
  name: ReactNode;
  detail: ReactNode;
  tags?: ReactNode;
}

function PackRow({ id, selected, onSelect, icon, name, detail, tags }: PackRowProps) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      className={selected ? "pack-row on" : "pack-row"}
      data-pack={id}
      onClick={onSelect}
    >
      {icon}
      <span className="pack-text">
        <span className="pack-name">{name}</span>
        <span className="pack-detail">{detail}</span>
      </span>
      {tags}
    </button>
  );
}

function PackTags({ pack, t }: { pack: PackEntry; t: TextFunction }) {
  return (
    <span className="pack-tags">
      {pack.enabled !== null && <span className="pack-tag in-use">{t("packs.inUse")}</span>}
      {isNewerFormat(pack) && (
        <span className="pack-tag newer" title={t("packs.newFormatHint")}>
          {t("packs.newFormat")}
        </span>
      )}
      {pack.folder && <span className="pack-tag">{t("packs.folderPack")}</span>}
    </span>
  );
}

/** The pictures an entry shows; a dot marks entries whose pictures come from the pack. */
function entryPictures(look: PackLook, entry: SheetEntry): string[] {
  if ("picture" in entry) return [entry.picture];
  const model = look.models[entry.model];
  if (!model) return [];
  if (model.generated) return [model.textures.layer0, model.textures.layer1].filter((name): name is string => !!name);
  return model.elements.flatMap((element) => Object.values(element.faces).flatMap((face) => (face?.texture ? [face.texture] : [])));
}

function entryTip(look: PackLook, entry: SheetEntry): string {
  if ("picture" in entry) return entry.picture;
  const model = look.models[entry.model];
  return model?.textures.layer0 ?? model?.elements[0]?.faces.up?.texture ?? entry.model;
}

function ItemSheet({ look, withPack, t }: { look: PackLook; withPack: boolean; t: TextFunction }) {
  return (
    <div className="pack-sheet">
      <div className="pack-sheet-head">
        <strong>{t("packs.sheet")}</strong>
        {withPack && (
          <span className="pack-sheet-count">
            {look.changed === 0 ? t("packs.unchanged") : t("packs.changed", String(look.changed), String(look.shown))}
            {look.changed > 0 && (
              <>
                {" · "}
                <i className="pack-dot" aria-hidden="true" />
                {t("packs.sheetHint")}
              </>
            )}
          </span>
        )}
      </div>
      <div className="pack-tiles">
        {SHEET_ENTRIES.map((entry) => {
          const name = "picture" in entry ? entry.picture : entry.model;
          const changed = withPack && entryPictures(look, entry).some((picture) => look.sprites[picture]?.fromPack);
          return (
            <span key={name} className="pack-tile" data-entry={name} data-changed={changed ? "" : undefined}>
              <PackGlyph
                look={look}
                model={"model" in entry ? entry.model : undefined}
                picture={"picture" in entry ? entry.picture : undefined}
                size={40}
                tip={entryTip(look, entry)}
              />
              {changed && <i className="pack-dot" aria-hidden="true" />}
            </span>
          );
        })}
      </div>
    </div>
  );
}
