// The whole page inside the providers: the stage kept fitted to the window,
// and in drawing order the stage layer, sidebar, drag bar, window buttons,
// the pages with the wardrobe's stage after home, the window-wide drop, then
// the scrim, the sheets and the toasts. What fills each place comes in as a
// slot, so the frame depends on no page or sheet.

import { Fragment, useLayoutEffect, useRef, type ComponentType, type PointerEvent, type RefObject } from "react";
import { applyStageFit, stageFit } from "../look/stage";
import { pageNames, useApp, type PageName, type SheetName } from "../state";
import { enterHome, softMotion } from "./entrances";
import { Sidebar } from "./Sidebar";
import { ToastStack } from "./ToastStack";
import { WindowButtons } from "./WindowButtons";
import { useWindowHandle } from "./window-handle";
import "./frame.css";

/** What the frame draws in each of its places. */
export interface FrameSlots {
  StageLayer: ComponentType;
  /** The wardrobe's stage holder, drawn after home. */
  StudioStage: ComponentType;
  /** The window-wide drop. */
  DropZone: ComponentType;
  pages: Record<PageName, ComponentType>;
  sheets: Record<SheetName, ComponentType>;
}

export interface AppFrameProps {
  slots: FrameSlots;
}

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

export function AppFrame({ slots }: AppFrameProps) {
  const { version, page, still, closeSheet } = useApp();
  const handle = useWindowHandle();
  const stage = useRef<HTMLDivElement>(null);
  useStageFit();
  useHomeEntrance(stage, page === "home", still);

  const { StageLayer, StudioStage, DropZone } = slots;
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
          const Page = slots.pages[name];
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
        const Sheet = slots.sheets[name];
        return <Sheet key={name} />;
      })}
      <ToastStack />
    </div>
  );
}
