// The game window block: the window title, the window size with its 16:9
// completion and the fullscreen switch.

import { Icon, Switch } from "../../controls";
import { useApp } from "../../state";
import { sizeAfterHeight, sizeAfterWidth } from "./field-rules";
import { NumberField } from "./NumberField";
import { Block, Row } from "../../page-parts";

const TITLE_LENGTH = 64;

export function GameWindowBlock() {
  const { t, config, patchConfig } = useApp();
  const { windowWidth, windowHeight } = config;
  return (
    <Block title={t("game.window")}>
      <Row label={t("game.windowTitle")} className="field-row">
        <input
          className="text-field"
          type="text"
          aria-label={t("game.windowTitle")}
          maxLength={TITLE_LENGTH}
          placeholder={t("game.windowTitleHint")}
          value={config.gameWindowTitle}
          onChange={(event) => patchConfig({ gameWindowTitle: event.target.value.slice(0, TITLE_LENGTH) })}
        />
      </Row>
      <Row label={t("game.windowSize")}>
        <span className="size-pair">
          <NumberField
            value={windowWidth}
            label={t("game.width")}
            placeholder={t("game.width")}
            onCommit={(width) => patchConfig(sizeAfterWidth(width, config.windowHeight))}
          />
          <span className="size-x" aria-hidden="true">
            ×
          </span>
          <NumberField
            value={windowHeight}
            label={t("game.height")}
            placeholder={t("game.height")}
            onCommit={(height) => patchConfig(sizeAfterHeight(height, config.windowWidth))}
          />
          {windowWidth > 0 && (
            <button
              type="button"
              className="icon-button"
              title={t("game.sizeDefault")}
              aria-label={t("game.sizeDefault")}
              onClick={() => patchConfig({ windowWidth: 0, windowHeight: 0 })}
            >
              <Icon name="refresh" />
            </button>
          )}
        </span>
      </Row>
      <Row label={t("game.fullscreen")}>
        <Switch on={config.fullscreen} label={t("game.fullscreen")} onChange={(fullscreen) => patchConfig({ fullscreen })} />
      </Row>
    </Block>
  );
}
