// The wardrobe: its states, the panel in the sidebar and the stages over the figure.

export { WardrobeProvider, useCapes, type WardrobeProviderProps } from "./state/WardrobeProvider";
export { StudioPanel } from "./StudioPanel";
export { CapeStage } from "./CapeStage";
export { SkinStage } from "./SkinStage";
export type { CapesValue } from "./state/cape-store";
