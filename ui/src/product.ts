import { buildSettings } from "./build-settings";

export const PRODUCT_NAME = "Tesk Launcher";
export const PRODUCT_VERSION = buildSettings.version;

export function productTitle(): string {
  return `${PRODUCT_NAME} ${PRODUCT_VERSION}`;
}
