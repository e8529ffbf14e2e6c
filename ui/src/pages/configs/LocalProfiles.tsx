// The local tab: the game folder's profiles, one of which the next game start uses.

import { useState } from "react";
import { Icon } from "../../controls";
import type { ProfileEntry } from "../../service/types";
import { useApp } from "../../state";

const SOURCE_TEXT: Record<ProfileEntry["source"], string> = {
  local: "configs.fromLocal",
  community: "configs.fromLibrary",
  backup: "configs.fromBackup",
};

export interface LocalProfilesProps {
  profiles: ProfileEntry[] | null;
  onChanged(profiles: ProfileEntry[]): void;
}

export function LocalProfiles({ profiles, onChanged }: LocalProfilesProps) {
  const { t, service, launch, showError, toast } = useApp();
  const idle = launch.state === "idle";
  const [switching, setSwitching] = useState(false);

  const use = (profile: ProfileEntry) => {
    setSwitching(true);
    service
      .useProfile(profile.id)
      .then((list) => {
        onChanged(list);
        toast(t("configs.willUse", profile.name));
      }, showError)
      .finally(() => setSwitching(false));
  };

  return (
    <div className="configs-scroll" id="configsLocal">
      <div className="configs-hint">{t(idle ? "configs.localHint" : "configs.localBusy")}</div>
      {profiles === null ? (
        <div className="configs-note">{t("tesk.loading")}</div>
      ) : profiles.length === 0 ? (
        <div className="configs-note">{t("configs.noLocal")}</div>
      ) : (
        profiles.map((profile, index) => (
          <button
            type="button"
            key={`${profile.id}:${profile.name}:${index}`}
            className={`config-row profile-row${profile.active ? " active" : ""}`}
            data-id={profile.id}
            disabled={profile.active || profile.id === "" || switching || !idle}
            onClick={() => use(profile)}
          >
            <span className="config-picture">
              <Icon name={profile.default ? "home" : profile.source === "backup" ? "archive" : "layout"} />
            </span>
            <span className="config-text">
              <span className="config-title">{profile.name}</span>
              <span className="config-line">
                {t(SOURCE_TEXT[profile.source] ?? "configs.fromLocal")}
                {profile.server ? ` · ${profile.server}` : ""}
              </span>
            </span>
            <span className={`config-pill${profile.active ? " on" : ""}`}>
              {t(profile.active ? "configs.inUse" : "configs.use")}
            </span>
          </button>
        ))
      )}
    </div>
  );
}
