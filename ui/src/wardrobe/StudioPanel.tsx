// The wardrobe's panel inside the sidebar: back, title and status, refresh,
// the two tabs, the tab's list and its footer.

import { Icon, Segmented } from "../controls";
import "./wardrobe.css";
import { useApp, useSkins } from "../state";
import { CapeFooter, CapeShelf } from "./CapeShelf";
import { SkinFooter, SkinShelf } from "./SkinShelf";
import { useCapes, useWardrobePresent } from "./state/WardrobeProvider";
import { capeStatusKey } from "./state/cape-view";

function skinStatusKey(hasAccount: boolean, loading: boolean, hasView: boolean, offline: boolean): string {
  if (!hasAccount) return "skin.status.none";
  if (loading && !hasView) return "skin.status.loading";
  return offline ? "skin.status.offline" : "skin.status.microsoft";
}

export function StudioPanel() {
  return useWardrobePresent() ? <StudioPanelShown /> : null;
}

function StudioPanelShown() {
  const { t, account } = useApp();
  const capes = useCapes();
  const skins = useSkins();
  const skinTab = skins.tab === "skin";
  const status = skinTab
    ? skinStatusKey(Boolean(account), skins.loading, Boolean(skins.skins), skins.skins?.account === "OFFLINE")
    : capeStatusKey(capes.capes, capes.capesLoading);
  const refreshing = skinTab ? skins.loading : capes.capesLoading;
  const refreshDisabled = skinTab ? skins.loading : capes.capesLoading || capes.capeManaging;
  return (
    <div className="studio-panel" inert={!capes.studio} aria-hidden={!capes.studio}>
      <header className="studio-head">
        <button
          type="button"
          id="capeBack"
          className="studio-round"
          aria-label={t("common.back")}
          title={t("common.back")}
          onClick={capes.closeStudio}
        >
          <Icon name="caret" />
        </button>
        <div className="studio-heading">
          <h2>{t(skinTab ? "skin.title" : "cape.title")}</h2>
          <p className="studio-status">{account ? `${account.name} · ${t(status)}` : t(status)}</p>
        </div>
        <button
          type="button"
          className={refreshing ? "studio-round turning" : "studio-round"}
          aria-label={t("cape.refresh")}
          title={t("cape.refresh")}
          disabled={refreshDisabled}
          onClick={() => void (skinTab ? skins.reload() : capes.reloadCapes())}
        >
          <Icon name="refresh" />
        </button>
      </header>
      <div className="studio-tabs">
        <Segmented
          small
          value={skins.tab}
          onChange={skins.setTab}
          options={[
            { value: "cape", label: t("wardrobe.capes") },
            { value: "skin", label: t("wardrobe.skins") },
          ]}
        />
      </div>
      {skinTab ? <SkinShelf /> : <CapeShelf />}
      {skinTab ? <SkinFooter /> : <CapeFooter />}
    </div>
  );
}
