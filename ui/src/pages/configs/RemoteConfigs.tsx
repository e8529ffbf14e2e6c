// The favourites, backups and library tabs: the search, the library's sort and
// tags, one page of items from the web site, the pager, stars and installs.

import { useEffect, useRef, useState } from "react";
import { Icon, Segmented } from "../../controls";
import type { ConfigPage, ConfigSort, ProfileEntry, Quota } from "../../service/types";
import { configPageUrl } from "../../sheets/site";
import { useApp, useExtras } from "../../state";
import { errorText } from "../../texts";
import { afterFavorite, emptyText, SEARCH_MAX_LENGTH, tagLabel, tagWords, type ConfigTab } from "./config-rules";
import { ConfigRow } from "./ConfigRow";
import type { Browse } from "./use-browse";

type RemoteTab = Exclude<ConfigTab, "local">;

export interface RemoteConfigsProps {
  tab: RemoteTab;
  shown: boolean;
  browse: Browse;
  onInstalled(profiles: ProfileEntry[]): void;
}

const SORTS: ReadonlyArray<{ value: ConfigSort; label: string }> = [
  { value: "newest", label: "configs.sortNew" },
  { value: "week", label: "configs.sortWeek" },
  { value: "likes", label: "configs.sortLikes" },
  { value: "favorites", label: "configs.sortFavorites" },
];

export function RemoteConfigs(props: RemoteConfigsProps) {
  const { community } = useExtras();
  if (props.tab !== "library" && community?.mode !== "linked") return <LinkGate />;
  return <ConfigList {...props} />;
}

// Why the favourites and backups cannot be shown: only an unlinked account is asked to link;
// an unreachable service offers a retry, and a running game or a status on its way say so.
function LinkGate() {
  const { t, account, openSheet } = useApp();
  const { community, communityLoading, reloadCommunity } = useExtras();
  const offline = account === null || account.type === "OFFLINE";
  const mode = offline ? "offline" : communityLoading || community === null ? "loading" : community.mode;
  const words: Record<string, [string, string]> = {
    offline: ["tesk.offlineTitle", "tesk.offlineHint"],
    loading: ["tesk.loading", ""],
    busy: ["tesk.busy", ""],
    unavailable: ["tesk.unavailable", ""],
  };
  const [title, hint] = words[mode] ?? ["configs.needLink", "configs.needLinkHint"];
  return (
    <div className="configs-gate" id="configsNeedLink" data-mode={mode}>
      <Icon name={mode === "unavailable" ? "refresh" : "lock"} className="configs-gate-icon" />
      <div className="configs-gate-title">{t(title)}</div>
      {hint !== "" && <div className="configs-gate-hint">{t(hint)}</div>}
      {mode === "unavailable" && (
        <button type="button" className="config-action" id="configsRetry" onClick={() => void reloadCommunity()}>
          {t("changelog.retry")}
        </button>
      )}
      {mode === "unlinked" && (
        <button type="button" className="config-action" id="teskBind" onClick={() => openSheet("bind")}>
          {t("tesk.bind")}
        </button>
      )}
    </div>
  );
}

function ConfigList({ tab, shown, browse, onInstalled }: RemoteConfigsProps) {
  const { t, service, language, showError, toast } = useApp();
  const { can } = useExtras();
  const [loaded, setLoaded] = useState<ConfigPage | null>(null);
  const [error, setError] = useState("");
  const [tags, setTags] = useState<string[] | null>(null);
  const [installing, setInstalling] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const newest = useRef(0);
  const { query, page, tag, sort } = browse;

  useEffect(() => {
    if (!shown || tab !== "library" || tags !== null) return;
    service.configOptions().then(
      (options) => setTags(tagWords(options?.tags)),
      () => undefined,
    );
  }, [shown, tab, tags, service]);

  useEffect(() => {
    if (!shown) return;
    const call = ++newest.current;
    setLoaded(null);
    setError("");
    const request =
      tab === "library"
        ? service.configLibrary(query, page, tag, "", sort)
        : tab === "favorite"
          ? service.configFavorites(query, page)
          : service.configBackups(query, page);
    request.then(
      (answer) => call === newest.current && setLoaded(answer),
      (failure) => call === newest.current && setError(errorText(t, failure)),
    );
    // The language is a dependency: a list loaded in another language is loaded again.
  }, [shown, tab, query, page, tag, sort, language, reload, service, t]);

  const favorite = (id: string, title: string, on: boolean) => {
    service.configFavorite(id, on).then(() => {
      setLoaded((current) => (current ? afterFavorite(current, tab, id, on) : current));
      toast(t(on ? "configs.favorited" : "configs.unfavorited", title));
    }, showError);
  };

  const install = (id: string, title: string) => {
    if (installing !== null) return;
    setInstalling(id);
    service
      .installConfig(tab, id, title, true)
      .then((answer) => {
        onInstalled(answer.profiles);
        toast(t("configs.installed", answer.name));
      }, showError)
      .finally(() => setInstalling(null));
  };

  const quota: Quota | undefined = tab === "favorite" ? loaded?.favoriteQuota : tab === "backup" ? loaded?.backupQuota : undefined;
  const totalPages = loaded?.totalPages ?? 0;
  const items = Array.isArray(loaded?.items) ? loaded.items : [];
  const starred = tab === "favorite" || (tab === "library" && can("favorite_add_v1"));

  return (
    <div className="configs-remote">
      <div className="configs-tools">
        <label className="configs-search">
          <Icon name="search" />
          <input
            id="configsSearch"
            maxLength={SEARCH_MAX_LENGTH}
            placeholder={t("configs.search")}
            value={browse.search}
            spellCheck={false}
            onChange={(event) => browse.setSearch(event.target.value)}
          />
        </label>
        {tab === "library" && (
          <Segmented
            small
            value={sort}
            options={SORTS.map((option) => ({ value: option.value, label: t(option.label) }))}
            onChange={browse.setSort}
          />
        )}
        {quota && typeof quota.limit === "number" && (
          <span className="configs-quota">{t("configs.quota", quota.used ?? 0, quota.limit)}</span>
        )}
      </div>
      {tab === "library" && tags !== null && tags.length > 0 && (
        <div className="configs-tags" id="configsTags">
          <button type="button" className={`config-chip${tag === "" ? " on" : ""}`} onClick={() => browse.setTag("")}>
            {t("configs.allTags")}
          </button>
          {tags.map((word) => (
            <button
              type="button"
              key={word}
              className={`config-chip${tag === word ? " on" : ""}`}
              data-tag={word}
              onClick={() => browse.setTag(tag === word ? "" : word)}
            >
              {tagLabel(t, word)}
            </button>
          ))}
        </div>
      )}
      <div className="configs-scroll" id="configsList">
        {error !== "" ? (
          <button type="button" className="configs-note configs-retry" onClick={() => setReload((n) => n + 1)}>
            <span>{error}</span>
            <span className="configs-retry-word">{t("changelog.retry")}</span>
          </button>
        ) : loaded === null ? (
          <div className="configs-note">{t("tesk.loading")}</div>
        ) : items.length === 0 ? (
          <div className="configs-note" id="configsEmpty">
            {t(emptyText(tab, query))}
          </div>
        ) : (
          items.map((item) => (
            <ConfigRow
              key={item.id}
              item={item}
              tab={tab}
              starred={starred}
              installing={installing === item.id}
              busy={installing !== null}
              onFavorite={(on) => favorite(item.id, item.title, on)}
              onInstall={() => install(item.id, item.title)}
              onOpen={() => void service.openUrl(configPageUrl(item.id)).catch(showError)}
            />
          ))
        )}
      </div>
      {loaded !== null && totalPages > 1 && (
        <div className="configs-pager" id="configsPager">
          <button type="button" className="config-action" id="configsPrev" disabled={page <= 0} onClick={() => browse.setPage(page - 1)}>
            {t("configs.prev")}
          </button>
          <span className="configs-page-no">{t("configs.page", page + 1, totalPages)}</span>
          <button
            type="button"
            className="config-action"
            id="configsNext"
            disabled={page + 1 >= totalPages}
            onClick={() => browse.setPage(page + 1)}
          >
            {t("configs.next")}
          </button>
        </div>
      )}
    </div>
  );
}
