// The wardrobe's stage holder: the skin stage while the skin tab shows a skin,
// else the cape stage, then the avatar's action bar, and the overlay that
// invites a drop while a picture is dragged over the open wardrobe.

import { useContext, type ComponentType } from "react";
import { Icon, SurfaceRim } from "../controls";
import { useApp } from "../state/AppProvider";
import { SkinsContext } from "../state/skins";
import { useDropTarget } from "./drop-target";
import { CapeDropContext, wardrobeTakesFiles } from "./wardrobe-target";
import "./drop.css";

/** The pieces the holder draws; the wardrobe and the avatar scene provide them. */
export interface StudioParts {
  SkinStage: ComponentType;
  CapeStage: ComponentType;
  ActionBar: ComponentType;
}

const nothing: ComponentType = () => null;

export const emptyStudioParts: StudioParts = { SkinStage: nothing, CapeStage: nothing, ActionBar: nothing };

export interface StudioStageProps {
  parts?: Partial<StudioParts>;
}

export function StudioStage({ parts }: StudioStageProps) {
  const { t } = useApp();
  const skins = useContext(SkinsContext);
  const capes = useContext(CapeDropContext);
  const target = useDropTarget();
  const { SkinStage, CapeStage, ActionBar } = { ...emptyStudioParts, ...parts };

  const tab = skins?.tab ?? "cape";
  const skinTabOpen = (capes?.studio ?? false) && tab === "skin";
  const on = target === "studio" && wardrobeTakesFiles(tab, capes?.capes ?? null);
  const [title, hint] = tab === "skin" ? ["skin.dropTitle", "skin.addHint"] : ["cape.dropTitle", "cape.dropHint"];

  return (
    <>
      {skinTabOpen && skins?.shown ? <SkinStage /> : <CapeStage />}
      <ActionBar />
      <div className={on ? "studio-drop on" : "studio-drop"} aria-hidden={!on}>
        <div className="studio-drop-frame" data-rim="">
          <Icon name="download" />
          <div className="studio-drop-title">{t(title)}</div>
          <div className="studio-drop-hint">{t(hint)}</div>
          <SurfaceRim />
        </div>
      </div>
    </>
  );
}
