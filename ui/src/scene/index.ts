// The home stage: the live photo, the 3D figure and the action picker.

export { StageLayer } from "./StageLayer";
export { ActionBar } from "./ActionBar";
export { ActionPictogram } from "./ActionPictogram";
export { createAvatar, currentAvatar } from "./create-avatar";
export { avatarTask, taskOutcome, type TaskAction, type TaskOutcome } from "./avatar-task";
export type { Avatar, AvatarOptions, CapePicture } from "./avatar-types";
