// The settings of the build that the page takes (its outward addresses), as
// CMake's configure step writes them: build/generated/build-settings.json, or
// the file TESK_BUILD_SETTINGS names. Vite puts them into the page as the
// constant __TESK_BUILD_SETTINGS__.

import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export const buildSettingsFile = process.env.TESK_BUILD_SETTINGS || path.resolve(UI_DIR, "../build/generated/build-settings.json");

export function buildSettingsDefine() {
  let text;
  try {
    text = readFileSync(buildSettingsFile, "utf8");
  } catch {
    throw new Error(`no build settings at ${buildSettingsFile}: configure the build first (scripts/run and scripts/test do)`);
  }
  return { __TESK_BUILD_SETTINGS__: JSON.stringify(JSON.parse(text)) };
}
