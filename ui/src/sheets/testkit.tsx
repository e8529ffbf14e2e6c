// Test helpers for the sheets: the two providers around a sheet with a fake
// service, and a handle on the application state to open and close sheets.

import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import type { BootInfo } from "../service/types";
import { AppProvider, ExtrasProvider, useApp, type AppView } from "../state";
import { fakeService, flags, sampleBoot, settle, type FakeService } from "../state/testkit";

export interface Mounted {
  fake: FakeService;
  /** The application state as last rendered. */
  app(): AppView;
  toastTexts(): string[];
}

export async function mountSheet(
  sheet: ReactNode,
  options: { fake?: FakeService; boot?: BootInfo; query?: string } = {},
): Promise<Mounted> {
  const fake = options.fake ?? fakeService();
  const boot = options.boot ?? sampleBoot();
  const query = options.query ?? "still";
  let latest: AppView | null = null;
  function Spy() {
    latest = useApp();
    return null;
  }
  render(
    <AppProvider service={fake.service} boot={boot} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags(query)}>
      <ExtrasProvider session={boot.session} flags={flags(query)}>
        <Spy />
        {sheet}
      </ExtrasProvider>
    </AppProvider>,
  );
  await act(settle);
  const app = () => {
    if (!latest) throw new Error("not rendered");
    return latest;
  };
  return { fake, app, toastTexts: () => app().toasts.map((toast) => toast.text) };
}

/** Runs a state operation and lets its replies land. */
export async function step(action: () => unknown): Promise<void> {
  await act(async () => {
    action();
    await settle();
  });
}
