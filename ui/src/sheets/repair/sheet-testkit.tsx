// Test helpers of the long-job sheets: the sheets inside the application
// state over a fake service, a handle on the state, and sample records.

import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { repairResult } from "../../service/repair-result";
import type { CheckReport, RepairResult } from "../../service/types";
import { AppProvider, useApp, type AppView } from "../../state";
import { fakeService, flags, sampleBoot, settle, type FakeService } from "../../state/testkit";

export interface SheetHarness {
  fake: FakeService;
  /** The state as the sheets last saw it. */
  app(): AppView;
  /** Runs a change to the state and lets its promises settle. */
  step(change: (app: AppView) => unknown): Promise<void>;
}

export async function renderSheets(sheets: ReactNode, query = "still", fake = fakeService()): Promise<SheetHarness> {
  let latest: AppView | null = null;
  function Probe() {
    latest = useApp();
    return null;
  }
  render(
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <Probe />
      {sheets}
    </AppProvider>,
  );
  await act(settle);
  const app = () => {
    if (!latest) throw new Error("not rendered");
    return latest;
  };
  return {
    fake,
    app,
    step: (change) =>
      act(async () => {
        await change(app());
        await settle();
      }),
  };
}

/** The element with the id, which must exist. */
export function byId(id: string): HTMLElement {
  const element = document.getElementById(id);
  if (!element) throw new Error(`no #${id}`);
  return element;
}

/** The visible sheet's name. */
export function openSheetName(): string | null {
  return document.querySelector<HTMLElement>("section.sheet:not([hidden])")?.dataset.m ?? null;
}

export function report(patch: Partial<CheckReport> = {}): CheckReport {
  return {
    version: "7.3.15",
    channel: "stable",
    platform: "windows-x64",
    source: "https://files.example.com/manifest.json",
    manifestSha256: "ab",
    checkedAt: Date.UTC(2025, 0, 1, 12, 0, 0),
    total: 1280,
    ok: 1264,
    missing: 12,
    mismatched: 4,
    uncheckable: 0,
    issues: [
      { path: "libraries/lwjgl.jar", size: 1, state: "missing" },
      { path: "assets/indexes/1.8.json", size: 2, state: "content_mismatch" },
    ],
    receipt: { channel: "stable", version: "7.3.14", status: "present" },
    changesVersion: false,
    downloadFiles: 16,
    downloadBytes: 25795174,
    fullPackage: null,
    estimate: null,
    ...patch,
  };
}

export function result(patch: Partial<RepairResult> = {}): RepairResult {
  return repairResult({ repaired: 16, ...patch });
}
