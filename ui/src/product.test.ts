import { describe, expect, it } from "vitest";
import { productTitle } from "./product";

describe("productTitle", () => {
  it("names the product with its version", () => {
    expect(productTitle()).toBe("Tesk Launcher 2.0.7");
  });
});
