// The page "tesk": the link of the current game account with the maker's web
// site, the linked account's play activity, and shortcuts to the configs and
// servers pages.

import { Tile } from "../../controls";
import { ActionRow, Block, PageTitle, PageView, Row } from "../../page-parts";
import { navEntryOf } from "../../frame/nav-table";
import { useApp, useExtras } from "../../state";
import { AccountBlock } from "./AccountBlock";
import { ActivityBody } from "./ActivitySection";
import { useActivity } from "./use-activity";
import "./tesk.css";

const PAGE = "tesk";
const SHORTCUTS = [
  { page: "configs", hint: "tesk.configsHint" },
  { page: "servers", hint: "tesk.serversHint" },
] as const;

export function TeskPage() {
  return (
    <PageView name={PAGE}>
      <TeskContent />
    </PageView>
  );
}

function ActivityBlock() {
  const { t, shownPage } = useApp();
  const { can } = useExtras();
  const allowed = can("activity_v1");
  const { activity, failed } = useActivity(shownPage === PAGE, allowed);
  if (!allowed) return null;
  return (
    <Block title={t("tesk.activity")} className="tesk-activity-block">
      {activity ? (
        <ActivityBody activity={activity} />
      ) : (
        <Row className="note-row" label={t(failed ? "tesk.activityFailed" : "tesk.loading")} />
      )}
    </Block>
  );
}

function Shortcuts() {
  const { t, go } = useApp();
  return (
    <Block title={t("tesk.shortcuts")} className="tesk-shortcuts">
      {SHORTCUTS.map(({ page, hint }) => {
        const entry = navEntryOf(page);
        return (
          <ActionRow key={page} className="tesk-shortcut" label={t(`nav.${page}`)} hint={t(hint)} onClick={() => go(page)}>
            {entry && <Tile glyph={entry.glyph} background={entry.background} />}
          </ActionRow>
        );
      })}
    </Block>
  );
}

function TeskContent() {
  const { t } = useApp();
  return (
    <div className="settings-page tesk-page">
      <PageTitle text={t("tesk.title")} />
      <div className="settings-columns tesk-columns">
        <div className="settings-column">
          <AccountBlock />
          <ActivityBlock />
        </div>
        <div className="settings-column">
          <Shortcuts />
        </div>
      </div>
    </div>
  );
}
