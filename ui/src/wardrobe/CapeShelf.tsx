// The cape tab: notes, the basic row, the shelves, then the footer's lock note
// and main button.

import type { CSSProperties, ReactNode } from "react";
import { Icon, useStill } from "../controls";
import type { CapeGroup, CapeItem } from "../service/types";
import { useApp } from "../state";
import { capeLabel, countText } from "../texts";
import { AddCard, CapeCard, QuotaPips, ShelfSection } from "./cards";
import { Glyph } from "./glyphs";
import { nudgeLockNote } from "./lock-nudge";
import { pickFile } from "./pick-file";
import { useCapes } from "./state/WardrobeProvider";
import { capesLoadingNow, draftKey, draftItem, gameFilesMissing, libraryFull, managing } from "./state/cape-view";

export const shelfGroups: Array<{ group: CapeGroup; title: string }> = [
  { group: "granted", title: "cape.group.granted" },
  { group: "official", title: "cape.group.official" },
  { group: "builtin", title: "cape.group.builtin" },
];

const itemsOf = (items: readonly CapeItem[], group: CapeGroup) => items.filter((item) => item.group === group);

export function CapeShelf() {
  const { t, openSheet } = useApp();
  const capes = useCapes();
  const { capes: view, capeShown: shown, capeDraft: draft, capesLoading, capeMissing } = capes;
  const loading = capesLoadingNow(view, capesLoading);
  const canManage = managing(view);
  const management = view?.management ?? null;
  let order = 2;
  const card = (item: CapeItem, key: string, label = capeLabel(t, item), pickKey = item.key) => (
    <CapeCard
      key={key}
      item={item}
      label={label}
      on={shown?.key === pickKey}
      worn={view?.worn === item.key}
      order={order++}
      onPick={() => capes.pickCape(pickKey)}
    />
  );
  const items = view?.items ?? [];
  const custom = itemsOf(items, "custom");
  const animated = itemsOf(items, "animated");
  const stillDraft = draft && !draft.slot ? draft : null;
  const notes: ReactNode[] = [];
  if (!loading && view?.mode === "unbound")
    notes.push(
      <button key="bind" type="button" className="studio-note" onClick={() => openSheet("bind")}>
        <Glyph name="external" />
        <span>{t("cape.bindHint")}</span>
      </button>,
    );
  if (gameFilesMissing(view, capeMissing))
    notes.push(
      <div key="nogame" className="studio-note warn" id="capeNoGame">
        <Icon name="info" />
        <span>{t("cape.builtinMissing")}</span>
      </div>,
    );
  if (!loading && view?.mode === "unavailable")
    notes.push(
      <button key="down" type="button" className="studio-note warn" onClick={() => void capes.reloadCapes()}>
        <Icon name="refresh" />
        <span>{t("cape.unavailableHint")}</span>
      </button>,
    );

  return (
    <div className="studio-list">
      {notes}
      {view && (
        <div className="basic-row">
          {itemsOf(items, "basic").map((item, i) => (
            <button
              key={`${item.key}#${i}`}
              type="button"
              className={shown?.key === item.key ? "basic-item on" : "basic-item"}
              data-cape={item.key}
              aria-pressed={shown?.key === item.key}
              style={{ "--i": i } as CSSProperties}
              onClick={() => capes.pickCape(item.key)}
            >
              <span>{capeLabel(t, item)}</span>
              {view.worn === item.key && <Icon name="check" />}
            </button>
          ))}
        </div>
      )}
      {(custom.length > 0 || canManage) && (
        <ShelfSection
          title={t("cape.group.custom")}
          aside={
            canManage && management ? (
              <QuotaPips used={management.used} limit={management.limit} hint={t("cape.quotaHint", management.used, management.limit)} />
            ) : undefined
          }
        >
          {custom.map((item, i) => card(item, `${item.key}#${i}`))}
          {stillDraft && card(draftItem(stillDraft, view), "draft", stillDraft.name.trim() || t("cape.new"), draftKey)}
          {canManage &&
            management &&
            (management.canUpload ? (
              <AddCard
                id="capeAdd"
                label={t("cape.add")}
                hint={t("cape.addHint")}
                glyph="plus"
                order={order++}
                onPress={() => pickFile("png", (file) => void capes.draftCape(file))}
              />
            ) : (
              <AddCard
                label={t("cape.addFull")}
                hint={management.overLimit ? countText(t, "cape.addOverHint", management.used - management.limit + 1, management.used - management.limit + 1) : t("cape.addFullHint")}
                glyph="lock"
                closed
                order={order++}
              />
            ))}
        </ShelfSection>
      )}
      {(animated.length > 0 || management?.animatedEnabled) && (
        <ShelfSection
          title={t("cape.group.animated")}
          aside={
            management && management.maxSlots > 0
              ? `${animated.filter((item) => item.slot?.active).length} / ${management.maxSlots}`
              : undefined
          }
        >
          {animated.map((item, i) =>
            draft?.slot === item.key
              ? card(draftItem(draft, view), `draft#${i}`, capeLabel(t, item), draftKey)
              : card(item, `${item.key}#${i}`),
          )}
        </ShelfSection>
      )}
      {shelfGroups.map(({ group, title }) => {
        const shelf = itemsOf(items, group);
        if (shelf.length === 0) return null;
        return (
          <ShelfSection key={group} title={t(title)}>
            {shelf.map((item, i) => card(item, `${item.key}#${i}`))}
          </ShelfSection>
        );
      })}
    </div>
  );
}

function Spinner() {
  return <span className="spin" aria-hidden="true" />;
}

export function CapeFooter() {
  const { t } = useApp();
  const still = useStill();
  const capes = useCapes();
  const { capes: view, capeShown: shown, capeDraft: draft, capeManaging, capeWearing, capesLoading, capeMissing } = capes;
  const loading = capesLoadingNow(view, capesLoading);
  const unavailable = !loading && view?.mode === "unavailable";
  // A built-in cape the game's files have no picture of is not offered.
  const wearable = shown?.wearable === true && !capeMissing.includes(shown.key);
  const full = libraryFull(view, draft, shown);
  const canManage = managing(view);
  const differs = Boolean(view && shown && shown.key !== view.worn);

  let button: ReactNode;
  if (shown?.key === draftKey && draft) {
    const slotItem = draft.slot ? view?.items.find((item) => item.key === draft.slot) : null;
    const label = capeManaging
      ? t("cape.uploading")
      : slotItem
        ? t("cape.uploadTo", capeLabel(t, slotItem))
        : t("cape.uploadToLibrary");
    const emptyName = !draft.slot && draft.name.trim() === "";
    button = (
      <button
        type="button"
        id="capeSend"
        className={`cape-wear${capeManaging ? " busy" : ""}${full ? " locked" : ""}`}
        disabled={capeManaging || emptyName}
        onClick={() => (full ? nudgeLockNote(still) : void capes.sendDraft())}
      >
        {capeManaging ? <Spinner /> : <Glyph name={full ? "lock" : "upload"} />}
        <span className="wear-label">{label}</span>
      </button>
    );
  } else if (canManage && shown?.group === "animated" && !shown.hasImage && !shown.blocked && shown.canUpload) {
    const slotKey = shown.key;
    button = (
      <button
        type="button"
        id="capeUploadGif"
        className="cape-wear"
        onClick={() => pickFile("gif", (file) => void capes.draftCape(file, slotKey))}
      >
        <Glyph name="upload" />
        <span className="wear-label">{t("cape.uploadGif")}</span>
      </button>
    );
  } else {
    const label = capeWearing
      ? t("cape.wearing")
      : differs
        ? t(wearable ? "cape.wear" : shown && capeMissing.includes(shown.key) ? "cape.noPicture" : "cape.notWearable")
        : view?.worn
          ? t("cape.wornNow")
          : loading
            ? t("cape.status.loading")
            : t("cape.status.unavailable");
    const enabled = differs && wearable && !capeWearing && !capeManaging && !loading && !unavailable;
    const noIcon = (loading && !view?.worn && !shown) || (differs && !wearable);
    button = (
      <button
        type="button"
        id="capeWear"
        className={capeWearing ? "cape-wear busy" : "cape-wear"}
        disabled={!enabled}
        onClick={() => void capes.wearPick()}
      >
        {capeWearing ? <Spinner /> : noIcon ? null : <Icon name="check" />}
        <span className="wear-label">{label}</span>
      </button>
    );
  }
  return (
    <div className="studio-foot">
      {full && (
        <div id="capeLockNote" className="lock-note">
          <Glyph name="lock" />
          <span>{t("cape.addFullHint")}</span>
        </div>
      )}
      {button}
    </div>
  );
}
