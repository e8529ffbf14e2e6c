// "Link website account": link the current account to the maker's web site,
// by signing in on the site in its own window or with a link code made there.

import type { KeyboardEvent } from "react";
import { Icon, Segmented } from "../controls";
import { useApp } from "../state";
import { useBindFlow, type BindFlow, type BindTab } from "./bind-flow";
import { LINK_CODE_MAX } from "./rules";
import { Sheet } from "./Sheet";
import { accountPageUrl } from "./site";

/** The turning glyph of a button whose request runs. */
function BusyIcon({ busy }: { busy: boolean }) {
  return busy ? <Icon name="refresh" className="spin" /> : null;
}

function SiteTab({ flow }: { flow: BindFlow }) {
  const { t } = useApp();
  return (
    <>
      <div className="sheet-info">
        {flow.siteOpen ? <Icon name="refresh" className="spin" /> : <Icon name="web" />}
        <span>{t(flow.siteOpen ? "bind.siteWaiting" : "bind.siteSteps")}</span>
      </div>
      <div className="sheet-actions wide">
        {flow.siteOpen ? (
          <>
            <button type="button" className="sbtn" onClick={flow.cancelSite}>
              {t("common.cancel")}
            </button>
            <button type="button" id="bindGo" className="sbtn primary" disabled>
              <Icon name="refresh" className="spin" />
              {t("bind.siteGo")}
            </button>
          </>
        ) : (
          <>
            <button type="button" className="sbtn" disabled={flow.busy} onClick={() => flow.openSite(true)}>
              {t("bind.siteRegister")}
            </button>
            <button type="button" id="bindGo" className="sbtn primary" disabled={flow.busy} onClick={() => flow.openSite(false)}>
              <BusyIcon busy={flow.busy} />
              {t("bind.siteGo")}
            </button>
          </>
        )}
      </div>
    </>
  );
}

function CodeTab({ flow }: { flow: BindFlow }) {
  const { t } = useApp();
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      flow.previewCode();
    }
  };
  if (flow.preview !== null) {
    return (
      <>
        <div className="sheet-info">
          <Icon name="user" />
          <span>{t("bind.codeTarget", flow.preview)}</span>
        </div>
        <div className="sheet-actions wide">
          <button type="button" className="sbtn" disabled={flow.busy} onClick={flow.forgetPreview}>
            {t("common.back")}
          </button>
          <button type="button" className="sbtn primary" disabled={flow.busy} onClick={flow.confirmCode}>
            <BusyIcon busy={flow.busy} />
            {t("bind.confirm")}
          </button>
        </div>
      </>
    );
  }
  return (
    <>
      <span className="sheet-field">
        <Icon name="key" />
        <input
          type="text"
          className="link-code"
          value={flow.code}
          maxLength={LINK_CODE_MAX}
          placeholder={t("bind.linkCode")}
          aria-label={t("bind.linkCode")}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => flow.typeCode(event.target.value)}
          onKeyDown={onKey}
        />
      </span>
      <div className="sheet-actions wide">
        <button type="button" className="sbtn primary" disabled={flow.busy} onClick={flow.previewCode}>
          <BusyIcon busy={flow.busy} />
          {t("bind.next")}
        </button>
      </div>
    </>
  );
}

function formNote(flow: BindFlow): string {
  if (flow.tab === "site") return "bind.siteNote";
  return flow.preview === null ? "bind.codeNote" : "bind.codeConfirmNote";
}

function BindForm({ flow }: { flow: BindFlow }) {
  const { t, account } = useApp();
  const tabs: Array<{ value: BindTab; label: string }> = [
    { value: "site", label: t("bind.tabSite") },
    { value: "code", label: t("bind.tabCode") },
  ];
  return (
    <>
      <p className="sheet-text">{t("bind.lead", account?.name ?? "")}</p>
      <Segmented value={flow.tab} options={tabs} onChange={flow.chooseTab} />
      {flow.tab === "site" ? <SiteTab flow={flow} /> : <CodeTab flow={flow} />}
      {flow.formError !== null ? (
        <p className="sheet-note bad" role="alert">
          {flow.formError}
        </p>
      ) : (
        <p className="sheet-note">{t(formNote(flow))}</p>
      )}
    </>
  );
}

function BindStage({ flow }: { flow: BindFlow }) {
  const { t, account, service, closeSheet, showError } = useApp();
  switch (flow.stage) {
    case "starting":
      return (
        <div className="sheet-state">
          <div className="sheet-spinner" role="progressbar" aria-label={t("bind.starting")} />
          <p>{t("bind.starting")}</p>
        </div>
      );
    case "unsupported":
      return (
        <>
          <p className="sheet-text">{t("bind.unsupported")}</p>
          <div className="sheet-actions">
            <button type="button" className="sbtn" onClick={closeSheet}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="sbtn primary"
              onClick={() => service.openUrl(accountPageUrl()).catch(showError)}
            >
              {t("bind.website")}
              <Icon name="external" />
            </button>
          </div>
        </>
      );
    case "failed":
      return (
        <>
          <div className="sheet-state">
            <span className="sheet-badge bad">
              <Icon name="warning" />
            </span>
            <p>{flow.failure}</p>
          </div>
          <div className="sheet-actions wide">
            <button type="button" className="sbtn" onClick={closeSheet}>
              {t("common.close")}
            </button>
          </div>
        </>
      );
    case "done":
      return (
        <>
          <div className="sheet-state">
            <span className="sheet-badge">
              <Icon name="check" />
            </span>
            <h3>{t("bind.linkedTitle")}</h3>
            <p>{t("bind.linkedBody", account?.name ?? "", flow.result?.accountHint ?? "")}</p>
          </div>
          <div className="sheet-actions wide">
            <button type="button" className="sbtn primary" onClick={closeSheet}>
              {t("common.done")}
            </button>
          </div>
        </>
      );
    default:
      return <BindForm flow={flow} />;
  }
}

export function BindSheet() {
  const { sheet } = useApp();
  const flow = useBindFlow(sheet === "bind");
  return (
    <Sheet name="bind" width={500} title="bind.title" onClose={flow.close} onClosed={flow.closed}>
      <BindStage flow={flow} />
    </Sheet>
  );
}
