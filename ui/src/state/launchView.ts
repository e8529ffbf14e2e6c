// The launch dock's reading of the latest launch event.

import type { LaunchEvent } from "../service/types";
import { errorText, formatCount, type TextFunction } from "./texts";

export type DockState = "idle" | "check" | "download" | "launch" | "run";

export interface DockModel {
  state: DockState;
  title: string;
  sub: string;
  pct: string;
  fill: number;
  glyph: string;
  spin: boolean;
  failed: boolean;
}

/** What the dock shows from the click on Play until the launch's first event. */
export const STARTING_EVENT: LaunchEvent = { type: "check", done: 0, total: 0, file: "" };

function counts(done: number, total: number): string {
  return `${formatCount(done)} / ${formatCount(total)}`;
}

function percentText(percent: number): string {
  return `${Math.round(percent)}%`;
}

function idleModel(t: TextFunction): DockModel {
  return {
    state: "idle",
    title: t("launch.ready"),
    sub: t("launch.readySub"),
    pct: "",
    fill: 0,
    glyph: "check",
    spin: false,
    failed: false,
  };
}

/** The dock view of a launch event; no event, "exited" and any unknown type read as idle. */
export function dockModel(event: LaunchEvent | null, t: TextFunction): DockModel {
  if (event === null) return idleModel(t);
  const base = { pct: "", spin: false, failed: false };
  switch (event.type) {
    case "check":
      if (event.total <= 0) {
        return { ...base, state: "check", title: t("launch.checking"), sub: t("launch.checkingManifest"), fill: 0, glyph: "search" };
      }
      return {
        ...base,
        state: "check",
        title: t("launch.checking"),
        sub: t("launch.checked", event.file),
        pct: counts(event.done, event.total),
        fill: (event.done / event.total) * 28,
        glyph: "search",
      };
    case "download":
      return {
        ...base,
        state: "download",
        title: t("launch.downloading"),
        sub: event.file,
        pct: counts(event.done, event.total),
        fill: 28 + event.percent * 0.56,
        glyph: "download",
      };
    case "package":
      if (event.stage === "download") {
        return {
          ...base,
          state: "download",
          title: t("launch.downloadingPackage"),
          sub: t("launch.packageSub"),
          pct: percentText(event.percent),
          fill: event.percent * 0.74,
          glyph: "download",
        };
      }
      return {
        ...base,
        state: "download",
        title: t("launch.extracting"),
        sub: t("launch.extractingSub"),
        pct: percentText(event.percent),
        fill: 74 + event.percent * 0.26,
        glyph: "refresh",
        spin: true,
      };
    case "starting":
      return {
        ...base,
        state: "launch",
        title: t("launch.startingTitle"),
        sub: t(event.offline ? "launch.offlineSub" : "launch.startingSub"),
        fill: 100,
        glyph: "refresh",
        spin: true,
      };
    case "running":
      return { ...base, state: "run", title: t("launch.runningTitle"), sub: t("launch.runningSub"), fill: 0, glyph: "check" };
    case "failed":
      return {
        ...base,
        state: "idle",
        title: t("launch.failed"),
        sub: errorText(t, { code: event.code, detail: event.detail ?? null }),
        fill: 0,
        glyph: "warning",
        failed: true,
      };
    default:
      return idleModel(t);
  }
}

/** The launch events the preview flag `state` starts the dock with. */
export function previewLaunchEvent(state: string | null): LaunchEvent | null {
  switch (state) {
    case "check":
      return { type: "check", done: 1264, total: 1280, file: "1.8.json" };
    case "download":
      return { type: "download", percent: 62, file: "lwjgl-2.9.4-nightly.jar", done: 212, total: 340 };
    case "launch":
      return { type: "starting" };
    case "offline":
      return { type: "starting", offline: true };
    case "run":
      return { type: "running" };
    default:
      return null;
  }
}
