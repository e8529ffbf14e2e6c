// The whole page inside the providers: the stage kept fitted to the window,
// and in drawing order the stage layer, sidebar, drag bar, window buttons,
// the pages with the wardrobe's stage after home, the window-wide drop, then
// the scrim, the sheets and the toasts.

import { Fragment, useLayoutEffect, useRef, type PointerEvent, type RefObject } from "react";
import { applyStageFit, stageFit } from "../look/stage";
import type { SheetName } from "../state";
import { useApp } from "../state";
import { enterHome, softMotion } from "./entrances";
import { pageNames } from "./nav-table";
import { Sidebar } from "./Sidebar";
import { pageSlots, sheetSlots, stageSlots } from "./slots";
import { ToastStack } from "./ToastStack";
import { WindowButtons } from "./WindowButtons";
import { useWindowHandle } from "./window-handle";
import "./frame.css";

/** The sheets in drawing order. */
export const sheetOrder: SheetName[] = [
  "add",
  "ms",
  "update",
  "dir",
  "repair-start",
  "repair-result",
  "repair-confirm",
  "repair-run",
  "repair-done",
  "repair-files",
  "repair-diag",
  "bind",
  "crash",
  "notice",
  "backdrop",
];

function useStageFit(): void {
  useLayoutEffect(() => {
    const fit = () => applyStageFit(document.documentElement, stageFit(window.innerWidth, window.innerHeight));
    fit();
    window.addEventListener("resize", fit);
    return () => window.removeEventListener("resize", fit);
  }, []);
}

/** The home page's entrance, once, when the page starts on home and motion runs. */
function useHomeEntrance(stage: RefObject<HTMLElement | null>, onHome: boolean, still: boolean): void {
  const done = useRef(false);
  useLayoutEffect(() => {
    if (done.current) return;
    done.current = true;
    if (onHome && !still && stage.current) enterHome(stage.current, softMotion());
    // Only the start counts: later changes of the page never replay it.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- only the start counts
  }, []);
}

export function AppFrame() {
  const { version, page, still, closeSheet } = useApp();
  const handle = useWindowHandle();
  const stage = useRef<HTMLDivElement>(null);
  useStageFit();
  useHomeEntrance(stage, page === "home", still);

  const { StageLayer, StudioStage, DropZone } = stageSlots;
  // The drag bar moves the window with the press under way (the shell replays it).
  const drag = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button === 0 && event.isPrimary) handle?.startDrag();
  };

  return (
    <div id="stage" ref={stage} data-booted={version}>
      <div id="app">
        <StageLayer />
        <Sidebar />
        <div id="titlebar" data-drag-region="" onPointerDown={drag} />
        <WindowButtons />
        {pageNames.map((name) => {
          const Page = pageSlots[name];
          return (
            <Fragment key={name}>
              <Page />
              {name === "home" && <StudioStage />}
            </Fragment>
          );
        })}
        <DropZone />
      </div>
      <div id="scrim" onClick={closeSheet} aria-hidden="true" />
      {sheetOrder.map((name) => {
        const Sheet = sheetSlots[name];
        return <Sheet key={name} />;
      })}
      <ToastStack />
    </div>
  );
}
