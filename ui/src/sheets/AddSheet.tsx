// "Add account": a Microsoft sign-in row, and an offline account made from a
// player name and, optionally, a skin file. Names the back end would refuse
// never leave the page: the field is marked and keeps the focus until the
// name changes.

import { useRef, useState, type KeyboardEvent } from "react";
import { Chevron, Icon } from "../controls";
import type { PickedSkin } from "../service/types";
import { useApp } from "../state";
import { offlineName, OFFLINE_NAME_MAX } from "./rules";
import { Sheet } from "./Sheet";

/** Our own mark for the online account row: no other product's logo. */
function MicrosoftMark() {
  return (
    <span className="ms-mark" aria-hidden="true">
      <Icon name="shield" />
    </span>
  );
}

export function AddSheet() {
  const { t, service, loginMicrosoft, addOffline, showError } = useApp();
  const [name, setName] = useState("");
  const [skin, setSkin] = useState<PickedSkin | null>(null);
  const [refused, setRefused] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  // A second press while the account is being added sends nothing more.
  const adding = useRef(false);

  const reset = () => {
    setName("");
    setSkin(null);
    setRefused(false);
  };

  const pickSkin = async () => {
    try {
      const picked = await service.pickSkin();
      if (picked) setSkin(picked);
    } catch (failure) {
      showError(failure);
    }
  };

  const submit = async () => {
    const valid = offlineName(name);
    if (valid === null) {
      setRefused(true);
      field.current?.focus();
      showError({ code: "login.invalidName", detail: null });
      return;
    }
    if (adding.current) return;
    adding.current = true;
    try {
      await addOffline(valid, skin?.path ?? null);
    } finally {
      adding.current = false;
    }
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void submit();
    }
  };

  return (
    <Sheet name="add" width={480} title="add.title" onClosed={reset}>
      <button type="button" id="msLogin" className="sheet-row ms-row" onClick={() => void loginMicrosoft(null)}>
        <MicrosoftMark />
        <span className="sheet-row-label">{t("add.microsoft")}</span>
        <Icon name="external" />
      </button>
      <div className="sheet-label">{t("add.offline")}</div>
      <label className="sheet-field-block">
        <span className="sheet-field-label">{t("add.nicknameLabel")}</span>
        <span className={refused ? "sheet-field bad" : "sheet-field"}>
          <Icon name="person" />
          <input
            ref={field}
            id="nick"
            type="text"
            value={name}
            maxLength={OFFLINE_NAME_MAX}
            placeholder={t("add.nickname")}
            autoComplete="off"
            spellCheck={false}
            data-autofocus=""
            aria-invalid={refused}
            onChange={(event) => {
              setName(event.target.value);
              setRefused(false);
            }}
            onKeyDown={onKey}
          />
        </span>
      </label>
      <button type="button" id="pickSkin" className="sheet-row" onClick={() => void pickSkin()}>
        <Icon name="image" />
        <span className="sheet-row-label">{t("add.skin")}</span>
        <span className="sheet-row-value">{skin ? skin.name : t("add.skinNone")}</span>
        <Chevron />
      </button>
      <div className="sheet-actions wide">
        <button type="button" id="offlineLogin" className="sbtn primary" onClick={() => void submit()}>
          {t("add.login")}
        </button>
      </div>
    </Sheet>
  );
}
