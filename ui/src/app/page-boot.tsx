// Start-up from the page script to the first frame: the root element's
// variables and classes, the built-in pictures, the first frame's fonts and texts,
// the choice of the service, `boot`, the first render, showing the window the
// shell created hidden, and the scene's start and the other pages' and
// sheets' chunks once that frame is on screen.

import { StrictMode, useRef, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ClickSpark } from "../effects";
import { AppFrame, shellWindowHandle, WindowHandleContext, type WindowHandle } from "../frame";
import { springEasing } from "../look/spring-easing";
import { framePacer, pageLook } from "../look";
import { afterFirstFrame, firstFrameShown, SCENE_PENDING_CLASS, SceneStartContext } from "../scene/scene-start";
import { firstFrameText, loadFirstFonts } from "../look/first-fonts";
import { AppProvider, ExtrasProvider } from "../state";
import { WardrobeProvider, useCapes } from "../wardrobe";
import { createShellBridge } from "../service/bridge";
import { loadPageAssets } from "../service/page-assets";
import { previewFlags } from "../service/preview-flags";
import { browserTransportEnv, createTransport, type Transport } from "../service/transport";
import type { BootInfo, PageAssets, Service } from "../service/types";
import { startPage } from "../state/pages";
import { shownLanguage } from "../texts/languages";
import { loadTexts } from "../texts/text";
import { previewSheet } from "../state/sheets";
import { SlotLoadsContext } from "./lazy-slot";
import { frameSlots, loadAllSlots, loadStartSlots } from "./slots";

/** True inside the launcher's window, where the shell defines its page flag before any script runs. */
export function isShellPage(scope: object = globalThis): boolean {
  return Boolean((scope as { __TESK_SHELL__?: unknown }).__TESK_SHELL__);
}

/** The root class of a page whose glass cannot blur what lies behind it. */
export const NO_BLUR_CLASS = "no-blur";

export function isStillMode(): boolean {
  return previewFlags.still || (typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches);
}

function setRootLook(root: HTMLElement): void {
  const [spring, springMs] = springEasing(230, 19);
  const [soft, softMs] = springEasing(150, 21);
  root.style.setProperty("--spring", spring);
  root.style.setProperty("--spring-d", `${springMs}ms`);
  root.style.setProperty("--soft", soft);
  root.style.setProperty("--soft-d", `${softMs}ms`);
  if (previewFlags.still) root.classList.add("still");
  if (!isStillMode()) root.setAttribute("data-fx", "");
  // Drawn in software, the web view cannot blur behind the glass (look.css).
  if (framePacer.software) root.classList.add(NO_BLUR_CLASS);
}

export interface PageRootProps {
  assets: PageAssets;
  service: Service;
  boot: BootInfo;
  /** The launcher window inside the shell; none in a plain browser. */
  windowHandle?: WindowHandle | null;
  /** When the stage may start its scene; none means at once. */
  sceneStart?: Promise<void> | null;
  /** When the pages and sheets drawn without their chunk may ask for it; none means at once. */
  slotLoads?: Promise<void> | null;
}

/** The extras refresh the wardrobe's capes after a link. */
function WardrobeExtras({ session, children }: { session: BootInfo["session"]; children: ReactNode }) {
  const capes = useCapes();
  const latest = useRef(capes);
  latest.current = capes;
  return (
    <ExtrasProvider session={session} reloadCapes={() => void latest.current.reloadCapes()}>
      {children}
    </ExtrasProvider>
  );
}

/** The page's root: the shared SVG definitions and the page itself. */
export function PageRoot({ assets, service, boot, windowHandle = null, sceneStart = null, slotLoads = null }: PageRootProps) {
  return (
    <SceneStartContext.Provider value={sceneStart}>
      <SlotLoadsContext.Provider value={slotLoads}>
        <svg
          aria-hidden="true"
          width="0"
          height="0"
          style={{ position: "absolute", width: 0, height: 0, overflow: "hidden" }}
        >
          <defs id="lenses" />
          <symbol id="chev" viewBox="0 0 8 14">
            <path d="m1 1 6 6-6 6" />
          </symbol>
          <filter id="fx-goo" x="0" y="0" width="100%" height="100%">
            <feGaussianBlur in="SourceGraphic" stdDeviation="5" result="blur" />
            <feColorMatrix in="blur" values="1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 20 -8" />
          </filter>
        </svg>
        <AppProvider service={service} boot={boot} assets={assets} look={pageLook}>
          <WardrobeProvider>
            <WardrobeExtras session={boot.session}>
              <WindowHandleContext.Provider value={windowHandle}>
                <AppFrame slots={frameSlots} />
              </WindowHandleContext.Provider>
            </WardrobeExtras>
          </WardrobeProvider>
          <ClickSpark />
        </AppProvider>
      </SlotLoadsContext.Provider>
    </SceneStartContext.Provider>
  );
}

/** Boots the page; a failure stops it before the first render and the shell shows the window later. */
export async function pageBoot(): Promise<void> {
  const root = document.documentElement;
  setRootLook(root);
  const inShell = isShellPage();
  const transport: Transport | null = inShell ? createTransport(browserTransportEnv()) : null;
  const shellService = transport ? createShellBridge(transport) : null;
  // The back end answers while the photo decodes and the first frame's fonts load.
  const booting = shellService?.boot();
  booting?.catch(() => {});
  // The preview service with its samples serves a plain browser only: the window never loads it.
  const previewing = shellService ? null : import("../service/preview");
  // The cuts of the text face for the language the page most likely shows (the
  // browser's, while the setting is empty), and once `boot` tells it, for the one it shows.
  const likelyLanguage = shownLanguage("", navigator.language);
  const likelyFonts = loadFirstFonts(firstFrameText(likelyLanguage));
  // Its texts too; a table that cannot load leaves the page another one's.
  loadTexts(likelyLanguage).catch(() => {});
  const startSlots = loadStartSlots(startPage(previewFlags.page), previewSheet(previewFlags.modal));
  const assets = await loadPageAssets();
  try {
    await assets.photo.decode();
  } catch {
    // a photo that cannot be decoded still shows
  }
  root.style.setProperty("--photo", `url(${JSON.stringify(assets.photo.src)})`);

  const service: Service =
    shellService ?? (await previewing!).createPreviewService({ skin: assets.defaultSkin, head: assets.defaultHead });
  const boot = await (booting ?? service.boot());
  const shownLanguageNow = shownLanguage(boot.config.language, navigator.language);
  const shownFonts = loadFirstFonts(firstFrameText(shownLanguageNow));
  const shownTexts = loadTexts(shownLanguageNow).catch(() => {});
  await Promise.all([likelyFonts, shownFonts, shownTexts, startSlots]);

  const element = document.getElementById("root");
  if (!element) return;
  const reactRoot = createRoot(element);
  // The scene starts once the first frame is on screen (in a browser, once the page has painted).
  let shown!: () => void;
  const showing = new Promise<void>((resolve) => (shown = resolve));
  const frameShown = firstFrameShown(showing);
  const sceneStart = afterFirstFrame(frameShown);
  void sceneStart.then(loadAllSlots);
  root.classList.add(SCENE_PENDING_CLASS);
  flushSync(() => {
    reactRoot.render(
      <StrictMode>
        <PageRoot
          assets={assets}
          service={service}
          boot={boot}
          windowHandle={transport ? shellWindowHandle(transport) : null}
          sceneStart={sceneStart}
          slotLoads={frameShown}
        />
      </StrictMode>,
    );
  });
  if (transport) transport.window("show").then(shown, shown);
  else shown();
}
