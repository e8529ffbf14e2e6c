// The page "configs": the profiles of the game folder, and for a linked account
// the favourites, private backups and the public library of the web site, each
// searched, paged and installed into the game.

import { useCallback, useEffect, useState } from "react";
import { Segmented, SurfaceRim } from "../../controls";
import { PageHead, PageView } from "../../page-parts";
import type { ProfileEntry } from "../../service/types";
import { useApp, useExtras } from "../../state";
import { configTabs, type ConfigTab } from "./config-rules";
import { LocalProfiles } from "./LocalProfiles";
import { RemoteConfigs } from "./RemoteConfigs";
import { useBrowse } from "./use-browse";
import "./configs.css";

const PAGE = "configs";

export function ConfigsPage() {
  return (
    <PageView name={PAGE}>
      <ConfigsContent />
    </PageView>
  );
}

const TAB_LABELS: Record<ConfigTab, string> = {
  local: "configs.tabLocal",
  favorite: "configs.tabFavorites",
  backup: "configs.tabBackups",
  library: "configs.tabLibrary",
};

function ConfigsContent() {
  const { t, service, shownPage, showError } = useApp();
  const { community, can } = useExtras();
  const shown = shownPage === PAGE;
  const [tab, setTab] = useState<ConfigTab>("local");
  const [profiles, setProfiles] = useState<ProfileEntry[] | null>(null);
  const browse = useBrowse();
  const tabs = configTabs(community?.mode === "linked", can("private_backups_v1"));
  const shownTab = tabs.includes(tab) ? tab : "local";

  useEffect(() => {
    if (!shown) return;
    let current = true;
    service.localProfiles().then(
      (list) => current && setProfiles(Array.isArray(list) ? list : []),
      (failure) => current && showError(failure),
    );
    return () => {
      current = false;
    };
  }, [shown, service, showError]);

  const installed = useCallback((list: ProfileEntry[]) => setProfiles(list), []);

  return (
    <div className="configs-page">
      <PageHead title={t("configs.title")} count={null} />
      <div className="configs-tabs st" id="configsTabs">
        <Segmented
          value={shownTab}
          options={tabs.map((value) => ({ value, label: t(TAB_LABELS[value]) }))}
          onChange={(next) => {
            setTab(next);
            browse.setPage(0);
          }}
        />
      </div>
      <section className="block st glass configs-block" data-rim="">
        {shownTab === "local" ? (
          <LocalProfiles profiles={profiles} onChanged={setProfiles} />
        ) : (
          <RemoteConfigs tab={shownTab} shown={shown} browse={browse} onInstalled={installed} />
        )}
        <SurfaceRim />
      </section>
    </div>
  );
}
