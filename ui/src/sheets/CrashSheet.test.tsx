// @vitest-environment happy-dom
import { cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { CrashCause, Session } from "../service/types";
import { fakeService, sampleBoot, sampleConfig } from "../state/testkit";
import { CrashSheet } from "./CrashSheet";
import { mountSheet, step } from "./testkit";

afterEach(cleanup);

function crashed(cause: CrashCause, seconds = 0.3, report: string | null = null): Session {
  return { endedAt: 1700, seconds, code: -1, server: null, shots: [], crash: { cause, detail: "boom", report } };
}

async function openCrash(session: Session, memoryGb: number, recommendedGb: number) {
  const fake = fakeService();
  fake.answer("machine", () => ({ totalMemory: null, recommendedGb }));
  const boot = sampleBoot({ session, config: { ...sampleConfig, memoryGb } });
  const mounted = await mountSheet(<CrashSheet />, { fake, boot });
  expect(mounted.app().sheet).toBe("crash");
  return mounted;
}

const button = (name: string) => screen.getByRole("button", { name });
const closingButton = () => document.querySelector<HTMLButtonElement>('[data-m="crash"] .sheet-actions .sbtn')!;

describe("the crash sheet", () => {
  it("offers more memory, sets it, closes and dismisses the session once", async () => {
    const mounted = await openCrash(crashed("outOfMemory"), 4, 6);
    expect(document.querySelector('[data-m="crash"] .sheet-note')!.textContent).toBe("After 1 s of play");
    expect(screen.queryByRole("button", { name: "Open crash report" })).toBeNull();
    expect(closingButton().textContent).toBe("Close");

    await step(() => button("Set memory to 6 GB").click());
    expect(mounted.app().config.memoryGb).toBe(6);
    expect(mounted.app().sheet).toBeNull();
    expect(mounted.toastTexts()).toEqual(["Memory set to 6 GB"]);
    expect(mounted.fake.callsOf("ackSession")).toHaveLength(1);
  });

  it("without a fix reads Done; damaged files start the check in place of the sheet", async () => {
    const quiet = await openCrash(crashed("memoryTooHigh"), 4, 4);
    expect(screen.queryByRole("button", { name: /Set memory/ })).toBeNull();
    expect(closingButton().textContent).toBe("Done");
    await step(() => closingButton().click());
    expect(quiet.fake.callsOf("ackSession")).toHaveLength(1);
    cleanup();

    const broken = await openCrash(crashed("corruptFiles", 12, "/crash.txt"), 4, 4);
    await step(() => button("Open crash report").click());
    expect(broken.fake.callsOf("openCrashReport")).toHaveLength(1);
    await step(() => button("Check & Repair").click());
    expect(broken.app().sheet).toBe("repair-start");
    expect(broken.fake.callsOf("startCheck")).toHaveLength(1);
    expect(broken.fake.callsOf("ackSession")).toHaveLength(1);
  });

  it("goes to the logs and copies what is known", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void written.push(text) },
    });
    const mounted = await openCrash(crashed("graphics", 5, "/crash.txt"), 4, 4);
    await step(() => button("Copy details").click());
    expect(written).toEqual(["Graphics driver problem\nboom\n/crash.txt"]);
    expect(mounted.toastTexts()).toEqual(["Copied"]);
    await step(() => button("View logs").click());
    expect(mounted.app().sheet).toBeNull();
    expect(mounted.app().page).toBe("logs");
  });
});
