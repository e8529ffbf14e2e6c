// The advanced block: the Java arguments in a field that keeps its own copy
// while it is edited and stores it on leaving or on Enter.

import { useEffect, useState } from "react";
import { useApp } from "../../state";
import { Block } from "../../page-parts";

const JVM_LENGTH = 512;

export function JvmBlock() {
  const { t, config, patchConfig } = useApp();
  const [draft, setDraft] = useState(config.jvmArgs);
  // A change of the setting from elsewhere (a reset) replaces the copy.
  useEffect(() => setDraft(config.jvmArgs), [config.jvmArgs]);

  const store = () => {
    if (draft !== config.jvmArgs) patchConfig({ jvmArgs: draft });
  };

  return (
    <Block title={t("game.advanced")}>
      <div className="row jvm-row">
        <input
          className="text-field mono"
          type="text"
          aria-label={t("game.advanced")}
          spellCheck={false}
          autoComplete="off"
          maxLength={JVM_LENGTH}
          placeholder={t("game.jvmHint")}
          value={draft}
          onChange={(event) => setDraft(event.target.value.slice(0, JVM_LENGTH))}
          onBlur={store}
          onKeyDown={(event) => {
            if (event.key === "Enter") store();
          }}
        />
        <p className="row-hint jvm-note">{t("game.jvmNote")}</p>
      </div>
    </Block>
  );
}
