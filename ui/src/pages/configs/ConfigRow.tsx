// One shared configuration: its title and lines, likes, star, web-site link and
// the install button, or the taken-down notice in their place.

import { Icon } from "../../controls";
import type { ConfigEntry } from "../../service/types";
import { useApp } from "../../state";
import { formatCount } from "../../texts";
import { metaLine, tagLabel, type ConfigTab } from "./config-rules";

export interface ConfigRowProps {
  item: ConfigEntry;
  tab: Exclude<ConfigTab, "local">;
  starred: boolean;
  installing: boolean;
  busy: boolean;
  onFavorite(on: boolean): void;
  onInstall(): void;
  onOpen(): void;
}

export function ConfigRow({ item, tab, starred, installing, busy, onFavorite, onInstall, onOpen }: ConfigRowProps) {
  const { t, language } = useApp();
  const gone = item.available === false;
  const meta = metaLine(item, language);
  const description = typeof item.description === "string" ? item.description : "";
  const tags = Array.isArray(item.tags) ? item.tags.filter((word) => typeof word === "string" && word !== "") : [];
  const filled = item.favorited === true || tab === "favorite";
  const starText = t(filled ? "configs.unfavorite" : "configs.favorite");

  return (
    <div className={`config-row${gone ? " gone" : ""}`} data-id={item.id}>
      <span className="config-picture">
        <Icon name={tab === "backup" ? "archive" : "layout"} />
      </span>
      <span className="config-text">
        {gone ? (
          <>
            <span className="config-title">{t("configs.gone")}</span>
            <span className="config-line">{t("configs.goneHint")}</span>
          </>
        ) : (
          <>
            <span className="config-title">{item.title}</span>
            <span className="config-line" title={description || undefined}>
              {description || meta}
            </span>
            {(description !== "" || tags.length > 0) && (
              <span className="config-third">
                {description !== "" && meta !== "" && <span className="config-meta">{meta}</span>}
                {tags.map((word) => (
                  <span key={word} className="config-tag">
                    {tagLabel(t, word)}
                  </span>
                ))}
              </span>
            )}
          </>
        )}
      </span>
      <span className="config-side">
        {tab === "library" && (
          <span className="config-likes" title={t("configs.likes")}>
            <Icon name="heart" />
            {formatCount(typeof item.likes === "number" ? item.likes : 0)}
          </span>
        )}
        {starred && (
          <button
            type="button"
            className={`config-icon-button star${filled ? " on" : ""}`}
            title={starText}
            aria-label={starText}
            onClick={() => onFavorite(!filled)}
          >
            <Icon name={filled ? "starFill" : "star"} />
          </button>
        )}
        {!gone && tab !== "backup" && (
          <button
            type="button"
            className="config-icon-button"
            title={t("configs.onWebsite")}
            aria-label={t("configs.onWebsite")}
            onClick={onOpen}
          >
            <Icon name="external" />
          </button>
        )}
        {!gone && (
          <button
            type="button"
            className={`config-action config-install${installing ? " busy" : ""}`}
            aria-disabled={busy}
            aria-busy={installing}
            onClick={installing || busy ? undefined : onInstall}
          >
            {installing ? <Icon name="refresh" className="spin" /> : t(tab === "backup" ? "configs.restore" : "configs.install")}
          </button>
        )}
      </span>
    </div>
  );
}
