import type { TextFunction } from "./text";

export interface CapeLabelItem {
  key: string;
  group: string;
  name: string;
}

// The display name of a cape item: the two basic items have their own texts,
// an animated slot reads "Slot <n>", any other item its own name.
export function capeLabel(t: TextFunction, item: CapeLabelItem): string {
  if (item.key === "follow") return t("cape.follow");
  if (item.key === "none") return t("cape.none");
  if (item.group === "animated") return t("cape.slot", item.name);
  return item.name;
}
