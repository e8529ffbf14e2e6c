import { describe, expect, it } from "vitest";
import { buildSettings } from "./build-settings";
import { productTitle } from "./product";

describe("productTitle", () => {
  it("names the product with its version", () => {
    expect(buildSettings.version).toMatch(/^\d+\.\d+\.\d+$/);
    expect(productTitle()).toBe(`Tesk Launcher ${buildSettings.version}`);
  });
});
