import { describe, expect, it } from "vitest";
import { collectMessageKeys, defaultSourceRoot } from "../../scripts/collect-message-keys.mjs";
import { LANGUAGE_CODES } from "./languages";
import { textTables } from "./tables/all";
import { errorText } from "./errors";
import { makeText } from "./text";

const placeholders = (text: string) => [...new Set(text.match(/\{\d+\}/g) ?? [])].sort();

// Codes the back end can send that have no text of their own, by design:
// each is either never shown where it arrives or reads as "error.unknown".
const CODES_WITHOUT_TEXT: Record<string, string> = {
  busy: "start_update refused while a job runs; shown as the generic failure with its detail",
  io: "file failures of download_cape and cape_image; shown as the generic failure with its detail",
  "launch.cancelled": "the player cancelled the launch; the dock returns to idle without a text",
  "login.cancelled": "the player closed the sign-in; nothing is shown",
  "repair.noPlan": "start_repair without a check result; the page offers repair only after a check",
  "update.cancelled": "the update thread's own outcome of cancel_update; the page gets the \"cancelled\" event, never this key",
  "launch.log": "the launch log's file name, not a message key",
  "pack.mcmeta": "a resource pack's root file name, not a message key",
  "pack.png": "a resource pack's icon file name, not a message key",
};

describe("text tables", () => {
  const reference = textTables.zh_cn;

  it("has the same keys in every language", () => {
    expect(Object.keys(reference)).toHaveLength(779);
    for (const language of LANGUAGE_CODES) {
      expect(Object.keys(textTables[language]).sort(), language).toEqual(Object.keys(reference).sort());
    }
  });

  it("has the same placeholders per key in every language, and no empty text", () => {
    for (const [key, text] of Object.entries(reference)) {
      for (const language of LANGUAGE_CODES) {
        const other = textTables[language][key];
        expect(other.trim(), `${language} ${key}`).not.toBe("");
        expect(placeholders(other), `${language} ${key}`).toEqual(placeholders(text));
      }
    }
  });

  it("gives every message key of the back end a text, or explains why not", () => {
    const errorNamespaces = Object.keys(reference)
      .filter((key) => key.startsWith("error."))
      .map((key) => key.split(".")[1]);
    const keys = collectMessageKeys(defaultSourceRoot, errorNamespaces);
    expect(keys).toContain("launch.noAccount");
    const unexplained = keys.filter((code) => {
      const key = code.startsWith("repair.failure.") ? code : `error.${code}`;
      return !(key in reference) && !(code in CODES_WITHOUT_TEXT);
    });
    expect(unexplained).toEqual([]);
  });

  it("reads the given English failure texts", () => {
    const t = makeText("en_us");
    expect(errorText(t, { code: "launch.missingFile", detail: "client.jar" })).toBe(
      "client.jar is missing. Use Check & Repair",
    );
    expect(t("repair.estimate", 3, "1.5 MB")).toBe("About 1.5 MB to download across 3 files (resuming may need less).");
  });
});
