// The browser tests' harness page: the page's own service modules, loaded into
// a blank page under the origin a test chooses, so that page.evaluate can call
// them as the page would and look at what comes back.

import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { HoldButton } from "../src/controls";
import { createShellBridge } from "../src/service/bridge";
import { createPreviewService } from "../src/service/preview";
import { previewFlags } from "../src/service/preview-flags";
import { browserTransportEnv, createTransport, type Transport } from "../src/service/transport";
import type { LaunchEvent, Service } from "../src/service/types";
import { scrambleGlyphs } from "../src/effects/scramble";
import { createAppStore } from "../src/state/appStore";
import { quietLook } from "../src/state/lookHooks";
import { textTables } from "../src/texts/tables/all";
import type { TextTable } from "../src/texts/tables";
import { loadTexts } from "../src/texts/text";
import { formatDate, formatMediumDate } from "../src/texts/formats";
import { LANGUAGE_CODES } from "../src/texts/languages";
import { numericDate } from "../src/wardrobe/cape-meta";
import { timeOfDay } from "../src/sheets/repair/repair-view";

/** What the page's date and time formatters write in each language over a year (年, 月, 上午...). */
function formattedTexts(): Record<string, string> {
  const texts: Record<string, string> = {};
  for (const language of LANGUAGE_CODES) {
    const lines: string[] = [];
    for (let day = 0; day < 366; day += 1) {
      const instant = Date.UTC(2025, 0, 1 + day, day % 24, day % 60, day % 60);
      lines.push(formatDate(instant, language), formatMediumDate(instant, language));
      lines.push(numericDate(instant, language), timeOfDay(instant, language));
    }
    texts[language] = lines.join("\n");
  }
  return texts;
}

export interface PreviewLaunchRecord {
  /** The dock states the state went through, each change once. */
  dock: string[];
  /** The launch events the preview service sent. */
  events: LaunchEvent[];
  sessionEnded: boolean;
}

export interface Harness {
  /** The shell bridge over the real transport of this page's origin. */
  shell: Service;
  /**
   * The same bridge, but its "install_pack" goes to the carrier's
   * "test_echo_body", which answers what arrived instead of installing it.
   */
  echoingShell: Service;
  /** Starts a launch in the application state over the preview service, recording what follows. */
  startPreviewLaunch(): Promise<void>;
  /** What the last started preview launch went through so far. */
  previewLaunch: PreviewLaunchRecord | null;
  /** Shows a hold button (id "hold") alone on the page; its completions are counted in `held`. */
  mountHoldButton(): void;
  held: number;
  /** Every text of each language's table. */
  textTables: Readonly<Record<string, TextTable>>;
  /** Marks the page draws from its sources rather than the tables. */
  sourceMarks: string;
  formattedTexts: Record<string, string>;
}

declare global {
  interface Window {
    harness: Harness;
    harnessReady: boolean;
  }
}

function renamed(transport: Transport, from: string, to: string): Transport {
  return { ...transport, invoke: (command, args, raw) => transport.invoke(command === from ? to : command, args, raw) };
}

async function startPreviewLaunch(): Promise<void> {
  const record: PreviewLaunchRecord = { dock: [], events: [], sessionEnded: false };
  window.harness.previewLaunch = record;
  const service = createPreviewService({ skin: "", head: "" });
  // Sees the service's events before the state does.
  const subscribe = service.subscribe.bind(service);
  service.subscribe = (handlers) =>
    subscribe({
      ...handlers,
      launch: (event) => {
        record.events.push(event);
        handlers.launch(event);
      },
      sessionEnded: (session) => {
        record.sessionEnded = true;
        handlers.sessionEnded(session);
      },
    });

  const store = createAppStore({
    service,
    boot: await service.boot(),
    assets: { defaultSkin: "", defaultHead: "" },
    flags: previewFlags,
    storage: null,
    look: quietLook,
    browserLanguage: "en",
    reducedMotion: true,
    events: window,
    fadeOutPage: () => {},
    returnToPage: () => {},
  });
  const noteDock = () => {
    const state = store.getSnapshot().launch.state;
    if (record.dock.at(-1) !== state) record.dock.push(state);
  };
  store.subscribe(noteDock);
  store.start();
  noteDock();
  store.getSnapshot().startLaunch();
}

function mountHoldButton(): void {
  const host = document.createElement("div");
  host.style.cssText = "position:absolute;left:40px;top:40px;width:180px;height:48px";
  document.body.append(host);
  const onHeld = () => {
    window.harness.held += 1;
    return Promise.resolve(false);
  };
  createRoot(host).render(createElement(HoldButton, { id: "hold", icon: "trash", onHeld }, "Hold"));
}

// The store's texts in every language, as the page has them once loaded.
await Promise.all(LANGUAGE_CODES.map(loadTexts));
const transport = createTransport(browserTransportEnv());
window.harness = {
  shell: createShellBridge(transport),
  echoingShell: createShellBridge(renamed(transport, "install_pack", "test_echo_body")),
  startPreviewLaunch,
  previewLaunch: null,
  mountHoldButton,
  held: 0,
  textTables,
  sourceMarks: scrambleGlyphs.join(""),
  formattedTexts: formattedTexts(),
};
window.harnessReady = true;
