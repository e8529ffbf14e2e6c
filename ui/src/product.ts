export const PRODUCT_NAME = "Tesk Launcher";
export const PRODUCT_VERSION = "2.0.7";

export function productTitle(): string {
  return `${PRODUCT_NAME} ${PRODUCT_VERSION}`;
}
