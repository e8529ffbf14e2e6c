// The window-wide file drop and the wardrobe's stage holder.

export { DropZone, PACK_INSTALLED_EVENT, type DropZoneProps } from "./DropZone";
export { StudioStage, emptyStudioParts, type StudioParts, type StudioStageProps } from "./StudioStage";
export { dropTarget, useDropTarget, type DropTarget } from "./drop-target";
export { dropOutcome, type DropOutcome, type DroppedFile, type WardrobeView } from "./drop-rules";
export { CapeDropContext, type CapeDropValue, type WardrobeDropTarget } from "./wardrobe-target";
