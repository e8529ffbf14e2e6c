// The skin tab: the account's own skin, the kept skins, the note and the wear button.

import { useApp, useSkins } from "../state";
import { AddCard, ShelfSection, SkinCard } from "./cards";
import { pickFile } from "./pick-file";

export const SKIN_LIMIT = 60;

export function SkinShelf() {
  const { t, account, skinOf } = useApp();
  const skins = useSkins();
  const { skins: view, pick, busy, loading } = skins;
  const ownPicture = view?.own ?? (account ? skinOf(account) : null);
  const keptWorn = Boolean(view?.worn && view.items.some((item) => item.id === view.worn));
  let order = 2;
  return (
    <div className="studio-list">
      {account && ownPicture && !keptWorn && (
        <ShelfSection title={t("skin.own")}>
          <SkinCard
            id="own"
            name={account.name}
            src={ownPicture}
            slim={view?.ownSlim ?? false}
            on={pick === "own"}
            worn
            order={order++}
            onPick={() => skins.pickSkin("own")}
          />
          {view?.own && (
            <AddCard
              id="skinKeepOwn"
              label={t("skin.keepOwn")}
              hint={t("skin.notKept")}
              glyph="download"
              order={order++}
              inactive={busy}
              onPress={() => void skins.keepOwn()}
            />
          )}
        </ShelfSection>
      )}
      <ShelfSection title={t("skin.kept")} aside={view ? `${view.items.length} / ${SKIN_LIMIT}` : undefined}>
        {(view?.items ?? []).map((item, i) => (
          <SkinCard
            key={`${item.id}#${i}`}
            id={item.id}
            name={item.name}
            src={item.image}
            slim={item.slim}
            on={pick === item.id}
            worn={view?.worn === item.id}
            order={order++}
            onPick={() => skins.pickSkin(item.id)}
          />
        ))}
        {view?.full ? (
          <AddCard label={t("skin.full")} hint={t("skin.fullHint")} glyph="lock" closed order={order++} />
        ) : (
          <AddCard
            id="skinAdd"
            label={t("skin.add")}
            hint={t("skin.addHint")}
            glyph="plus"
            order={order++}
            inactive={busy || (loading && !view)}
            onPress={() => pickFile("png", (file) => void skins.addSkin(file))}
          />
        )}
      </ShelfSection>
      <p className="studio-note plain">{t("skin.addHint")}</p>
    </div>
  );
}

export function SkinFooter() {
  const { t, account } = useApp();
  const skins = useSkins();
  const { skins: view, pick, wearing, busy } = skins;
  const onWorn = pick === "own" || pick === view?.worn;
  const label = wearing ? t("skin.wearing") : !account ? t("skin.status.none") : onWorn ? t("skin.wornNow") : t("skin.wear");
  const enabled = Boolean(account && view && !onWorn && !wearing && !busy);
  return (
    <div className="studio-foot">
      <button
        type="button"
        id="skinWear"
        className={wearing ? "cape-wear busy" : "cape-wear"}
        disabled={!enabled}
        onClick={() => void skins.wearSkin()}
      >
        <span className="wear-label">{label}</span>
      </button>
    </div>
  );
}
