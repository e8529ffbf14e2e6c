// The page "look": the theme, the cape accent, the glass strength, the home
// scene switches, low-spec mode and the background picture.

import { Switch } from "../../controls";
import { ActionRow, Block, PageTitle, PageView, Row } from "../../page-parts";
import { useApp, useExtras } from "../../state";
import { Slider } from "./Slider";
import { ThemeTiles } from "./ThemeTiles";
import "./settings.css";

const GLASS = { min: 0, max: 200, step: 10 };

export function LookPage() {
  return (
    <PageView name="look">
      <LookContent />
    </PageView>
  );
}

function GlassBlock() {
  const { t, config, patchConfig } = useApp();
  return (
    <Block title={t("look.glass")}>
      <div className="row slider-row">
        <div className="slider-head">
          <span className="row-label">{t("look.glassValue")}</span>
          <span className="slider-value">{`${config.glassStrength}%`}</span>
        </div>
        <Slider {...GLASS} value={config.glassStrength} label={t("look.glassValue")} onChange={(glassStrength) => patchConfig({ glassStrength })}>
          <span className="ends">
            <span>0%</span>
            <span>200%</span>
          </span>
        </Slider>
      </div>
    </Block>
  );
}

function SceneBlock() {
  const { t, config, patchConfig } = useApp();
  const { homeScene, backdrop } = useExtras();
  const caption = !backdrop && homeScene?.caption ? homeScene.caption : null;
  return (
    <Block title={t("look.scene")}>
      <Row label={t("look.daylight")} hint={t("look.daylightHint")}>
        <Switch on={config.sceneDaylight} label={t("look.daylight")} onChange={(sceneDaylight) => patchConfig({ sceneDaylight })} />
      </Row>
      <Row label={t("scene.site")} hint={caption ? t("scene.now", caption) : t("scene.siteHint")}>
        <Switch on={config.siteScene} label={t("scene.site")} onChange={(siteScene) => patchConfig({ siteScene })} />
      </Row>
      <Row label={t("lowspec.title")} hint={t("lowspec.hint")}>
        <Switch on={config.lowSpec} label={t("lowspec.title")} onChange={(lowSpec) => patchConfig({ lowSpec })} />
      </Row>
    </Block>
  );
}

function PhotoBlock() {
  const { t, openSheet } = useApp();
  const { backdrop, setBackdrop, clearBackdrop } = useExtras();
  const pick = async () => {
    if (await setBackdrop(null)) openSheet("backdrop");
  };
  return (
    <Block title={t("look.photo")}>
      <Row label={t(backdrop ? "look.photoOwn" : "look.photoDefault")} className="photo-row">
        {backdrop && <img className="photo-preview" src={backdrop} alt="" />}
        <button type="button" className="pill-button accent" onClick={() => void pick()}>
          {t("look.photoPick")}
        </button>
      </Row>
      {backdrop && (
        <>
          <ActionRow label={t("look.photoReset")} onClick={() => void clearBackdrop()} />
          <ActionRow label={t("look.photoPlace")} onClick={() => openSheet("backdrop")} />
        </>
      )}
    </Block>
  );
}

function LookContent() {
  const { t, config, patchConfig } = useApp();
  return (
    <div className="settings-page">
      <PageTitle text={t("look.title")} />
      <Block title={t("look.theme")} className="theme-block">
        <ThemeTiles />
      </Block>
      <div className="settings-columns">
        <div className="settings-column">
          <Block>
            <Row label={t("accent.title")} hint={t("accent.hint")}>
              <Switch on={config.capeAccent} label={t("accent.title")} onChange={(capeAccent) => patchConfig({ capeAccent })} />
            </Row>
          </Block>
          <GlassBlock />
        </div>
        <div className="settings-column">
          <SceneBlock />
          <PhotoBlock />
        </div>
      </div>
    </div>
  );
}
