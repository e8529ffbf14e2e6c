// The game folder block: the current folder with a button to open it, and,
// unless the folder is set from outside, changing it or going back to the
// default folder.

import { useApp } from "../../state";
import { Block, Row } from "../../page-parts";

export function GameFolderBlock() {
  const { t, service, showError, gameRoot, defaultRoot, rootOverridden, pickDirectory, planDirectory } = useApp();
  return (
    <Block title={t("game.directory")}>
      <Row label={t("game.currentDir")} hint={<span className="path">{gameRoot}</span>} title={gameRoot}>
        <button type="button" className="pill-button" onClick={() => service.openGameDir().catch(showError)}>
          {t("game.open")}
        </button>
      </Row>
      {rootOverridden ? (
        <Row label={t("game.overridden")} className="note-row" />
      ) : (
        <div className="row button-row">
          <button type="button" className="pill-button accent" onClick={() => void pickDirectory()}>
            {t("game.change")}
          </button>
          {gameRoot !== defaultRoot && (
            <button type="button" className="pill-button" onClick={() => void planDirectory(null)}>
              {t("game.resetDir")}
            </button>
          )}
        </div>
      )}
    </Block>
  );
}
