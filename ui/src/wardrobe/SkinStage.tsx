// The name block over the figure for the shown skin.

import { useEffect, useState } from "react";
import { HoldButton } from "../controls";
import { useApp, useSkins } from "../state";
import { LetterTitle } from "./cards";
import { numericDate } from "./cape-meta";
import { Glyph } from "./glyphs";
import { RenameField } from "./rename-field";
import { SKIN_NAME_LIMIT } from "./state/names";
import { useCapes, useWardrobePresent } from "./state/WardrobeProvider";

export function SkinStage() {
  return useWardrobePresent() ? <SkinStageShown /> : null;
}

function SkinStageShown() {
  const { t, language } = useApp();
  const { studio } = useCapes();
  const skins = useSkins();
  const shown = skins.shown;
  const [renaming, setRenaming] = useState(false);
  const [armed, setArmed] = useState(false);
  const id = shown?.id ?? null;
  useEffect(() => {
    setRenaming(false);
    setArmed(false);
  }, [id]);
  if (!shown) return null;
  const view = skins.skins;
  const kept = shown.kept ? view?.items.find((item) => item.id === shown.id) : undefined;
  const worn = !shown.kept || view?.worn === shown.id;
  const meta = armed
    ? t("skin.remove")
    : kept
      ? [numericDate(kept.addedAt, language) && t("skin.addedOn", numericDate(kept.addedAt, language)), t("skin.armsHint")]
          .filter(Boolean)
          .join(" · ")
      : t("skin.notKept");
  return (
    <div className="studio-name" inert={!studio} aria-hidden={!studio} data-shown={shown.id}>
      <div className="studio-eyebrow">
        <span>{t("wardrobe.skins")}</span>
        <span className={worn ? "studio-chip worn" : "studio-chip"}>{t(worn ? "skin.wornNow" : "cape.tryingOn")}</span>
      </div>
      {renaming && kept ? (
        <RenameField
          id="skinRename"
          label={t("skin.rename")}
          initial={kept.name}
          maxLength={SKIN_NAME_LIMIT}
          disabled={skins.busy}
          onCancel={() => setRenaming(false)}
          onCommit={(text) => {
            setRenaming(false);
            const name = text.trim();
            if (name !== "" && name !== kept.name) void skins.renameSkin(kept.id, name);
          }}
        />
      ) : (
        <div className="studio-title-row">
          <LetterTitle name={shown.name} />
          {kept && (
            <button
              type="button"
              id="skinRenameStart"
              className="studio-tool icon-only"
              aria-label={t("skin.rename")}
              title={t("skin.rename")}
              onClick={() => setRenaming(true)}
            >
              <Glyph name="edit" />
            </button>
          )}
        </div>
      )}
      {meta && <p className={armed ? "studio-meta warn" : "studio-meta"}>{meta}</p>}
      {kept && (
        <div className="studio-tools">
          <button
            type="button"
            id="skinArms"
            className="studio-tool"
            disabled={skins.busy}
            onClick={() => void skins.setSlim(kept.id, !kept.slim)}
          >
            <Glyph name="swap" />
            <span>{t(kept.slim ? "skin.slim" : "skin.classic")}</span>
          </button>
          <HoldButton
            id="skinDelete"
            className="studio-tool danger"
            icon="trash"
            doneLabel={t("skin.remove")}
            hint={t("cape.holdHint", "1.4")}
            holdMs={1400}
            disabled={skins.busy}
            onArmed={setArmed}
            onHeld={() => {
              void skins.removeSkin(kept.id);
              return true;
            }}
          >
            {t("skin.remove")}
          </HoldButton>
        </div>
      )}
    </div>
  );
}
