// The name block over the figure for the shown cape: kind and state, the name
// (or its input), the meta line and the tools.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { HoldButton, useStill } from "../controls";
import { currentAvatar } from "../scene/create-avatar";
import { useApp } from "../state";
import { capeLabel } from "../texts";
import { LetterTitle } from "./cards";
import { capeMeta } from "./cape-meta";
import { Glyph } from "./glyphs";
import { nudgeLockNote } from "./lock-nudge";
import { pickFile } from "./pick-file";
import { RenameField } from "./rename-field";
import { useCapes, useWardrobePresent } from "./state/WardrobeProvider";
import { draftKey, libraryFull, managing } from "./state/cape-view";
import { CAPE_NAME_LIMIT } from "./state/names";

export function CapeStage() {
  return useWardrobePresent() ? <CapeStageShown /> : null;
}

function CapeStageShown() {
  const { t, language } = useApp();
  const still = useStill();
  const capes = useCapes();
  const { studio, capes: view, capeShown: item, capeDraft: draft, capeManaging, capeMissing } = capes;
  const [renaming, setRenaming] = useState(false);
  const [armed, setArmed] = useState(false);
  const key = item?.key ?? null;
  useEffect(() => {
    setRenaming(false);
    setArmed(false);
  }, [key]);
  const nameInput = useRef<HTMLInputElement>(null);
  const draftId = draft?.id ?? null;
  useLayoutEffect(() => {
    if (key === draftKey && nameInput.current) {
      nameInput.current.focus();
      nameInput.current.select();
    }
  }, [draftId, key]);

  if (!view || !item) return null;
  const isDraft = item.key === draftKey && draft !== null;
  const worn = view.worn === item.key;
  const missing = capeMissing.includes(item.key);
  const canManage = managing(view);
  const full = libraryFull(view, draft, item);
  const label = capeLabel(t, item);
  const eyebrow = isDraft ? (draft.slot ? "cape.kind.animated" : "cape.new") : `cape.kind.${item.group}`;
  const chip = isDraft
    ? ["cape.notUploaded", "pending"]
    : item.blocked
      ? ["cape.state.blocked", "danger"]
      : worn
        ? ["cape.wornNow", "worn"]
        : (item.hasImage && !missing) || item.key === "none"
          ? ["cape.tryingOn", ""]
          : null;
  const meta = capeMeta({ t, language, view, item, draft, worn, deleteArmed: armed, missing });
  const sendOrNudge = () => (full ? nudgeLockNote(still) : void capes.sendDraft());

  let title;
  if (isDraft && !draft.slot) {
    title = (
      <input
        ref={nameInput}
        id="capeName"
        className="studio-input"
        maxLength={CAPE_NAME_LIMIT}
        placeholder={t("cape.namePlaceholder")}
        aria-label={t("cape.namePlaceholder")}
        value={draft.name}
        onChange={(event) => capes.nameDraft(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.nativeEvent.isComposing) {
            event.preventDefault();
            sendOrNudge();
          }
        }}
      />
    );
  } else if (renaming) {
    title = (
      <RenameField
        id="capeRename"
        label={t("cape.rename")}
        initial={item.name}
        maxLength={CAPE_NAME_LIMIT}
        disabled={capeManaging}
        onCancel={() => setRenaming(false)}
        onCommit={(text) => {
          const name = text.trim();
          if (name === "" || name === item.name) return setRenaming(false);
          void capes.renameCape(item.key, name).then((done) => done && setRenaming(false));
        }}
      />
    );
  } else {
    title = (
      <div className="studio-title-row">
        <LetterTitle name={label} />
        {canManage && item.group === "custom" && item.hasImage && !isDraft && (
          <button
            type="button"
            id="capeRenameStart"
            className="studio-tool icon-only"
            aria-label={t("cape.rename")}
            title={t("cape.rename")}
            onClick={() => setRenaming(true)}
          >
            <Glyph name="edit" />
          </button>
        )}
      </div>
    );
  }

  const tools = [];
  if (isDraft) {
    const slot = draft.slot;
    tools.push(
      <button
        key="another"
        type="button"
        className="studio-tool"
        onClick={() => pickFile(slot ? "gif" : "png", (file) => void capes.draftCape(file, slot))}
      >
        <Glyph name="swap" />
        <span>{t("cape.chooseAnother")}</span>
      </button>,
      <button key="discard" type="button" id="capeDiscard" className="studio-tool" onClick={capes.discardDraft}>
        <Glyph name="close" />
        <span>{t("cape.cancel")}</span>
      </button>,
    );
  } else if (canManage && item.group === "custom") {
    if (item.hasImage)
      tools.push(
        <button key="download" type="button" id="capeDownload" className="studio-tool" onClick={() => void capes.downloadCape(item.key)}>
          <Glyph name="download" />
          <span>{t("cape.download")}</span>
        </button>,
      );
    tools.push(
      <HoldButton
        key="delete"
        id="capeDelete"
        className="studio-tool danger"
        icon="trash"
        doneLabel={t("cape.deleting")}
        hint={t("cape.holdHint", "1.4")}
        holdMs={1400}
        disabled={capeManaging}
        onArmed={setArmed}
        onProgress={(share) => currentAvatar.current?.erodeCape(Math.pow(share, 1.4) * 0.85)}
        onHeld={() => {
          currentAvatar.current?.breakCape();
          return capes.deleteCape(item.key);
        }}
      >
        {t("cape.holdToDelete")}
      </HoldButton>,
    );
  } else if (canManage && item.group === "animated" && (item.hasImage || item.blocked)) {
    tools.push(
      <button
        key="replace"
        type="button"
        id="capeReplaceGif"
        className="studio-tool"
        disabled={!item.canUpload}
        onClick={() => pickFile("gif", (file) => void capes.draftCape(file, item.key))}
      >
        <Glyph name="upload" />
        <span>{t("cape.replaceGif")}</span>
      </button>,
    );
  }

  return (
    <div className="studio-name" inert={!studio} aria-hidden={!studio} data-shown={item.key}>
      <div className="studio-eyebrow">
        <span>{t(eyebrow)}</span>
        {chip && <span className={`studio-chip ${chip[1]}`}>{t(chip[0]!)}</span>}
      </div>
      {title}
      {meta.length > 0 && <p className={armed ? "studio-meta warn" : "studio-meta"}>{meta.join(" · ")}</p>}
      {tools.length > 0 && <div className="studio-tools">{tools}</div>}
    </div>
  );
}
