// The memory section's advice: the machine's memory and the recommended
// amount, and whether the "use recommended" button is offered.

import type { MachineInfo } from "../../service/types";

const GIB = 1024 ** 3;

export interface MemoryAdvice {
  /** Text key and its arguments for the advice row. */
  key: "game.memoryMachine" | "game.memoryRecommended";
  args: string[];
  recommendedGb: number;
  /** The setting differs from the recommendation, so the button to take it is shown. */
  offerUse: boolean;
}

/** The advice for the machine facts, or null while they are unknown. */
export function memoryAdvice(machine: MachineInfo | null, memoryGb: number): MemoryAdvice | null {
  if (!machine) return null;
  const recommended = String(machine.recommendedGb);
  const common = { recommendedGb: machine.recommendedGb, offerUse: memoryGb !== machine.recommendedGb };
  if (machine.totalMemory === null) return { key: "game.memoryRecommended", args: [recommended], ...common };
  return { key: "game.memoryMachine", args: [String(Math.round(machine.totalMemory / GIB)), recommended], ...common };
}
