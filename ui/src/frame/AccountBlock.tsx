// The sidebar's account block: the current account, which opens the list of
// the other accounts (or signs a failed Microsoft account in again), and the
// unfolding list with switch, remove and add rows.

import { Icon } from "../controls";
import type { AccountEntry } from "../service/types";
import { useApp } from "../state";

function Face({ account }: { account: AccountEntry | null }) {
  const { headOf, kindOf, t } = useApp();
  return (
    <>
      <img className="acc-head" src={headOf(account)} alt="" width={34} height={34} />
      <span className="acc-text">
        <span className="acc-name">{account ? account.name : t("account.none")}</span>
        <span className={account?.state === "failed" ? "acc-kind bad" : "acc-kind"}>
          {account ? kindOf(account) : t("account.noneHint")}
        </span>
      </span>
    </>
  );
}

export function AccountBlock() {
  const app = useApp();
  const { account, otherAccounts, accountsOpen, t } = app;
  const relogin = account?.type === "MICROSOFT" && account.state === "failed";
  const switchLabel = t("account.switch");

  return (
    <div className={accountsOpen ? "acc open" : "acc"}>
      <div className="acc-current account-surface">
        {relogin ? (
          <>
            <button
              id="accRelogin"
              type="button"
              className="acc-main"
              title={t("ms.relogin", account.name)}
              onClick={() => void app.loginMicrosoft(account.name)}
            >
              <Face account={account} />
            </button>
            <button
              id="accToggle"
              type="button"
              className="acc-fold"
              aria-label={switchLabel}
              title={switchLabel}
              aria-expanded={accountsOpen}
              aria-controls="account-list"
              onClick={app.toggleAccounts}
            >
              <Icon name="caret" className="acc-caret" />
            </button>
          </>
        ) : (
          <button
            id="accToggle"
            type="button"
            className="acc-main"
            aria-label={switchLabel}
            title={switchLabel}
            aria-expanded={accountsOpen}
            aria-controls="account-list"
            onClick={app.toggleAccounts}
          >
            <Face account={account} />
            <Icon name="caret" className="acc-caret" />
          </button>
        )}
      </div>
      <div id="account-list" className="acc-list" inert={!accountsOpen}>
        <div className="acc-list-inner">
          {otherAccounts.map((other) => (
            <div key={`${other.type}:${other.name}`} className="acc-row">
              <button type="button" className="acc-switch" onClick={() => void app.switchAccount(other.name)}>
                <Face account={other} />
              </button>
              <button
                type="button"
                className="acc-remove"
                aria-label={t("account.remove", other.name)}
                title={t("account.remove", other.name)}
                onClick={() => void app.removeAccount(other.name)}
              >
                <Icon name="close" />
              </button>
            </div>
          ))}
          <button type="button" className="acc-add" onClick={() => app.openSheet("add")}>
            <span className="acc-add-mark">
              <Icon name="plus" />
            </span>
            <span className="acc-text">
              <span className="acc-name">{t("account.add")}</span>
              <span className="acc-kind">{t("account.addHint")}</span>
            </span>
          </button>
          {account && (
            <button type="button" className="acc-drop" onClick={() => void app.removeAccount(account.name)}>
              {t("account.remove", account.name)}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
