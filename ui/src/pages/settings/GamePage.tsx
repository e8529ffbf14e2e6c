// The page "game": the game window, memory, the beta channel and the check
// and repair, the game folder, the Java arguments and resetting the settings.

import { Switch } from "../../controls";
import { ActionRow, Block, PageTitle, PageView, Row } from "../../page-parts";
import { useApp } from "../../state";
import { GameFolderBlock } from "./GameFolderBlock";
import { GameWindowBlock } from "./GameWindowBlock";
import { JvmBlock } from "./JvmBlock";
import { MemoryBlock } from "./MemoryBlock";
import { useBusyCall } from "./use-busy-call";
import "./settings.css";

export function GamePage() {
  return (
    <PageView name="game">
      <GameContent />
    </PageView>
  );
}

function MaintenanceBlock() {
  const { t, config, repair, openSheet, setGameChannel } = useApp();
  const [switching, run] = useBusyCall();
  const beta = config.gameChannel === "beta";
  return (
    <Block title={t("game.maintenance")}>
      <Row label={t("game.betaChannel")}>
        <Switch
          on={beta}
          label={t("game.betaChannel")}
          disabled={switching}
          onChange={(on) => run(() => setGameChannel(on ? "beta" : "stable"))}
        />
      </Row>
      <ActionRow label={t("game.repair")} onClick={() => openSheet(repair.phase === "repairing" ? "repair-run" : "repair-start")} />
    </Block>
  );
}

function GameContent() {
  const { t, resetSettings } = useApp();
  return (
    <div className="settings-page">
      <PageTitle text={t("game.title")} />
      <div className="settings-columns">
        <div className="settings-column">
          <GameWindowBlock />
          <MemoryBlock />
          <MaintenanceBlock />
        </div>
        <div className="settings-column">
          <GameFolderBlock />
          <JvmBlock />
          <Block className="danger-block">
            <ActionRow label={t("game.resetSettings")} className="danger" onClick={() => void resetSettings()} />
          </Block>
        </div>
      </div>
    </div>
  );
}
