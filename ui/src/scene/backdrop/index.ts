// The home backdrop: the live photo behind every page, its light rays and
// the helpers the stage uses to feed it.

export type {
  BackdropOptions,
  BackdropRenderer,
  Camera,
  CameraModeName,
  Daylight,
  DepthMap,
  PicturePoint,
  Rgb,
} from "./types";
export { cameraModes, cameraFor, approach, cameraMoving } from "./camera";
export { daylightAt, neutralDaylight, daylightKeys } from "./daylight";
export { depthMap, depthFromPixels, depthMapSize } from "./depth-map";
export { cropPhoto, cropRect, defaultFoot, footOffset, viewWindow } from "./crop";
export { watchContextLoss } from "./context-loss";
export { backdropRenderer } from "./renderer";
export { LightRays, type LightRaysProps } from "./LightRays";
