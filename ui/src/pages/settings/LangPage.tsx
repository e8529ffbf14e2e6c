// The page "lang": one row per language, named in itself and in the current
// language, the current one checked. A click changes every text at once.

import { Icon } from "../../controls";
import { Block, PageTitle, PageView } from "../../page-parts";
import { useApp } from "../../state";
import { whenTextsIn, type Language } from "../../texts";
import { languageChoices } from "./language-names";
import "./settings.css";

export function LangPage() {
  return (
    <PageView name="lang">
      <LangContent />
    </PageView>
  );
}

function LangContent() {
  const { t, language, setLanguage } = useApp();
  // The new texts are in before the switch, so no key ever shows.
  const switchTo = (code: Language) => whenTextsIn(code, () => setLanguage(code));
  return (
    <div className="settings-page narrow">
      <PageTitle text={t("lang.title")} />
      <Block className="lang-block">
        {languageChoices.map(({ code, name }) => {
          const on = code === language;
          return (
            <button
              key={code}
              type="button"
              className={on ? "row act lang on" : "row act lang"}
              aria-pressed={on}
              onClick={() => switchTo(code)}
            >
              <span className="row-text">
                <span className="row-label" lang={code.replace("_", "-")}>
                  {name}
                </span>
                <span className="row-hint">{t(`lang.${code}`)}</span>
              </span>
              <span className="row-end">
                <span className="lang-check" aria-hidden="true">
                  <Icon name="check" />
                </span>
              </span>
            </button>
          );
        })}
      </Block>
    </div>
  );
}
