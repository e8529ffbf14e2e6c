// The website-account block of the page "tesk": what the link of the current
// game account looks like, with the one thing to do about it, and for a
// linked account the row that unlinks it on the web site.

import { useState } from "react";
import { Icon } from "../../controls";
import { accountPageUrl } from "../../sheets/site";
import { failureCode } from "../../service/failure";
import { useApp, useExtras } from "../../state";
import { formatDate } from "../../texts";
import { ActionRow, Block, Row } from "../../page-parts";

/** Closing the site window, or finding one already open, is no failure to show. */
const SILENT_UNLINK_FAILURES = new Set(["bind.siteClosed", "bind.siteOpen"]);

function UnlinkRow() {
  const { t, service, toast, showError } = useApp();
  const { reloadCommunity, reloadCapes } = useExtras();
  const [waiting, setWaiting] = useState(false);

  const click = () => {
    if (waiting) {
      service.bindSiteCancel().catch(() => null);
      return;
    }
    setWaiting(true);
    service.unlinkOnSite().then(
      (answer) => {
        setWaiting(false);
        if (answer?.unlinked === true) toast(t("unlink.done"));
        void reloadCommunity();
        reloadCapes();
      },
      (failure: unknown) => {
        setWaiting(false);
        if (!SILENT_UNLINK_FAILURES.has(failureCode(failure) ?? "")) showError(failure);
      },
    );
  };

  return (
    <ActionRow
      className={waiting ? "tesk-unlink danger waiting" : "tesk-unlink danger"}
      label={t(waiting ? "tesk.unlinkWaiting" : "tesk.unlink")}
      mark={null}
      onClick={click}
    >
      {waiting ? <Icon name="refresh" className="spin" /> : <Icon name="logout" />}
    </ActionRow>
  );
}

function LinkState() {
  const { t, service, account, openSheet, showError, language } = useApp();
  const { community, communityLoading, reloadCommunity } = useExtras();

  if (account === null || community?.mode === "offline") {
    return (
      <Row
        className="tesk-state locked"
        label={
          <>
            <Icon name="lock" /> {t(account === null ? "tesk.noAccountTitle" : "tesk.offlineTitle")}
          </>
        }
        hint={t("tesk.offlineHint")}
      >
        <button type="button" className="pill-button accent" onClick={() => openSheet("add")}>
          {t("tesk.addMicrosoft")}
        </button>
      </Row>
    );
  }
  if (community === null || communityLoading) {
    return <Row className="tesk-state loading note-row" label={t("tesk.loading")} />;
  }
  switch (community.mode) {
    case "busy":
      return <Row className="tesk-state busy note-row" label={t("tesk.busy")} />;
    case "unavailable":
      return (
        <ActionRow
          className="tesk-state unavailable"
          label={t("tesk.unavailable")}
          hint={t("tesk.unavailableHint")}
          mark={null}
          onClick={() => void reloadCommunity()}
        >
          <Icon name="refresh" />
        </ActionRow>
      );
    case "unlinked":
      return (
        <Row className="tesk-state unlinked" label={t("tesk.unlinkedTitle")} hint={t("tesk.unlinkedHint")}>
          <button type="button" id="teskBind" className="pill-button accent" onClick={() => openSheet("bind")}>
            {t("tesk.bind")}
          </button>
        </Row>
      );
    case "linked": {
      const emailHint = typeof community.account?.emailHint === "string" ? community.account.emailHint : "";
      const since = formatDate(community.account?.linkedAt ?? null, language);
      return (
        <>
          <Row
            className="tesk-state linked"
            label={emailHint ? t("tesk.linkedTo", emailHint) : t("tesk.linked")}
            hint={since ? t("tesk.linkedSince", account.name, since) : t("tesk.linkedHint", account.name)}
          >
            <button type="button" className="pill-button" onClick={() => service.openUrl(accountPageUrl()).catch(showError)}>
              {t("tesk.website")}
              <Icon name="external" />
            </button>
          </Row>
          <UnlinkRow />
        </>
      );
    }
    default:
      return null;
  }
}

export function AccountBlock() {
  const { t } = useApp();
  return (
    <Block title={t("tesk.websiteAccount")} className="tesk-account">
      <LinkState />
    </Block>
  );
}
