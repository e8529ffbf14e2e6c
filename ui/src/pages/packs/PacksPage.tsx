// The page "packs": the resource packs of the game folder beside a live 3D
// preview of the selected one with the game's heads-up display, the item sheet
// of what the pack redraws, and the switch of the pack the game uses next.

import { useEffect, useState, type ReactNode } from "react";
import { Icon, Segmented, SurfaceRim, Switch } from "../../controls";
import { PACK_INSTALLED_EVENT } from "../../drop";
import { usePageShown } from "../../effects/page-shown";
import { PageHead, PageView } from "../../page-parts";
import { PackGlyph, SHEET_ENTRIES, swordOf, TIERS } from "../../scene/packs";
import type { PackLook, PreviewView, SheetEntry, Tier } from "../../scene/packs";
import type { PackEntry } from "../../service/types";
import { useApp } from "../../state";
import { countText, errorText, formatBytes, formatCount, type TextFunction } from "../../texts";
import { FoldControl } from "./FoldControl";
import { isNewerFormat, packDisplayName, packTextRuns } from "./pack-rules";
import { usePackLook, type Installed } from "./use-pack-look";
import { usePackPreview } from "./use-pack-preview";
import "./packs.css";

const PAGE = "packs";
const FOLD_KEY = "tesk.packs.sceneFolded";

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

function PacksContent({ installed }: { installed: Installed | null }) {
  const { t, service, showError, account, skinOf } = useApp();
  const shown = usePageShown();
  const [view, setView] = useState<PreviewView>("world");
  const [tier, setTier] = useState<Tier>("diamond");
  const [burning, setBurning] = useState(false);
  const preview = usePackPreview(shown, { skin: skinOf(account), view, tier, burning });
  const { noWebgl } = preview;
  const choice = usePackLook({ shown, ready: preview.ready, installed, show: preview.show });
  const { packs, selected, select, selectedPack, setComparing, look, sheetLook, loading, failure, busy, buttonState, use } = choice;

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
              onSelect={() => select(null)}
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
                onSelect={() => select(pack.id)}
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
          <div className="pack-box" ref={preview.box}>
            <canvas ref={preview.canvas3d} className="pack-3d" />
            <canvas ref={preview.cross} className="pack-cross" />
            <canvas ref={preview.hud} className="pack-hud" />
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
                disabled={busy || buttonState === "current"}
                onClick={() => void use()}
              >
                {buttonState === "current" ? (
                  <>
                    <Icon name="check" /> {t("packs.using")}
                  </>
                ) : (
                  t(buttonState === "use" ? "packs.use" : "packs.useNone")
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
