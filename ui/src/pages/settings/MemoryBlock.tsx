// The memory block: the amount for the game on rolling digits, its slider
// from 1 to 8 GB with the recommended tick marked, and the machine's advice.

import type { CSSProperties } from "react";
import { Odometer } from "../../effects";
import { useApp, useExtras } from "../../state";
import { memoryAdvice } from "./memory-advice";
import { Block, Row } from "../../page-parts";
import { Slider } from "./Slider";
import { trackFraction } from "./slider-rules";

const MEMORY = { min: 1, max: 8, step: 1 };
const TICKS = Array.from({ length: MEMORY.max - MEMORY.min + 1 }, (_, index) => MEMORY.min + index);

function tickClass(recommended: boolean, current: boolean): string | undefined {
  const names = [recommended && "rec", current && "on"].filter(Boolean);
  return names.length ? names.join(" ") : undefined;
}

export function MemoryBlock() {
  const { t, config, patchConfig } = useApp();
  const { machine } = useExtras();
  const advice = memoryAdvice(machine, config.memoryGb);
  const setMemory = (memoryGb: number) => patchConfig({ memoryGb });

  return (
    <Block title={t("game.memorySection")}>
      <div className="row slider-row">
        <div className="slider-head">
          <span className="row-label">{t("game.memory")}</span>
          <span className="slider-value">
            <Odometer text={`${config.memoryGb} GB`} />
          </span>
        </div>
        <Slider {...MEMORY} value={config.memoryGb} label={t("game.memory")} onChange={setMemory}>
          <span className="ticks">
            {TICKS.map((gb) => (
              <span
                key={gb}
                className={tickClass(gb === advice?.recommendedGb, gb === config.memoryGb)}
                style={{ "--t": trackFraction(gb, MEMORY) } as CSSProperties}
              >
                {gb}
              </span>
            ))}
          </span>
        </Slider>
      </div>
      {advice && (
        <Row label={t(advice.key, ...advice.args)} className="advice">
          {advice.offerUse && (
            <button type="button" className="pill-button" onClick={() => setMemory(advice.recommendedGb)}>
              {t("game.memoryUse")}
            </button>
          )}
        </Row>
      )}
    </Block>
  );
}
