// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppProvider, useApp } from "./AppProvider";
import { deferred, fakeService, flags, sampleBoot, settle, type FakeService } from "./testkit";
import { useDiagnosticsExport } from "./diagnostics-export";

afterEach(cleanup);

function ExportProbe() {
  const { busy, run } = useDiagnosticsExport();
  const { toasts } = useApp();
  return (
    <>
      <button onClick={() => void run()}>{busy ? "busy" : "idle"}</button>
      <output>{toasts.map((toast) => `${toast.kind}:${toast.text}`).join("|")}</output>
    </>
  );
}

async function mount(fake: FakeService) {
  render(
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
      <ExportProbe />
    </AppProvider>,
  );
  await act(settle);
}

const button = () => screen.getByRole("button");
const toastLine = () => screen.getByRole("status").textContent;

describe("useDiagnosticsExport", () => {
  it("sends the page report once for a double click, then tells and reveals the saved file", async () => {
    const fake = fakeService();
    const saved = deferred<string | null>();
    fake.answer("exportDiagnostics", () => saved.promise);
    fake.answer("revealDiagnostics", () => Promise.reject({ code: "diagnostics.gone", detail: null }));
    await mount(fake);

    act(() => {
      button().click();
      button().click();
    });
    expect(button().textContent).toBe("busy");
    expect(fake.callsOf("exportDiagnostics")).toHaveLength(1);
    const [page] = fake.callsOf("exportDiagnostics")[0] as [Record<string, unknown>];
    expect(Object.keys(page).slice(0, 6)).toEqual(["screen", "scale", "window", "cores", "language", "reducedMotion"]);

    await act(async () => {
      saved.resolve("/home/p/TeskLauncher-diagnostics-20250101-1200.zip");
      await settle();
    });
    expect(button().textContent).toBe("idle");
    expect(toastLine()).toBe("info:Diagnostics saved");
    expect(fake.callsOf("revealDiagnostics")).toHaveLength(1);
  });

  it("shows nothing for a cancelled save dialog and the error toast for a failure", async () => {
    const fake = fakeService();
    const answers: Array<() => Promise<string | null>> = [
      () => Promise.resolve(null),
      () => Promise.reject({ code: "diagnostics.failed", detail: "disk full" }),
    ];
    fake.answer("exportDiagnostics", () => answers.shift()!());
    await mount(fake);

    await act(async () => {
      button().click();
      await settle();
    });
    expect(toastLine()).toBe("");
    expect(fake.callsOf("revealDiagnostics")).toHaveLength(0);

    await act(async () => {
      button().click();
      await settle();
    });
    expect(toastLine()).toBe("error:Couldn’t save the diagnostics: disk full");
    expect(button().textContent).toBe("idle");
    expect(fake.callsOf("revealDiagnostics")).toHaveLength(0);
  });
});
