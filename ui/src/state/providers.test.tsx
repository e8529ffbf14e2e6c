// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { AppProvider, ExtrasProvider, useApp, useExtras, useLogs, useSkins } from "./index";
import { LOG_BATCH_MS } from "./logs";
import { fakeService, flags, sampleBoot, settle } from "./testkit";

afterEach(cleanup);

function Misuse({ hook }: { hook: () => unknown }) {
  hook();
  return null;
}

function Probe() {
  const app = useApp();
  const extras = useExtras();
  return (
    <button onClick={() => app.toast("hello")}>
      {app.account?.name}|{app.launch.state}|{extras.community?.mode ?? "none"}|{app.toasts.length}
    </button>
  );
}

describe("providers", () => {
  it.each([
    [useApp, "useApp needs AppProvider"],
    [useExtras, "useExtras needs ExtrasProvider"],
    [useSkins, "useSkins needs SkinsProvider"],
  ] as const)("a hook outside its provider fails with its message", (hook, message) => {
    const quiet = console.error;
    console.error = () => {};
    try {
      expect(() => render(<Misuse hook={hook} />)).toThrow(message);
    } finally {
      console.error = quiet;
    }
  });

  it("offers the state, starts once and keeps the root attributes in step", async () => {
    const fake = fakeService();
    fake.answer("communityStatus", () => ({ mode: "linked", capabilities: [], account: null }));
    const boot = sampleBoot();
    render(
      <AppProvider service={fake.service} boot={boot} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
        <ExtrasProvider session={boot.session} flags={flags("still")}>
          <Probe />
        </ExtrasProvider>
      </AppProvider>,
    );
    await act(settle);
    const button = screen.getByRole("button");
    expect(button.textContent).toBe("Steve|idle|linked|0");
    act(() => button.click());
    expect(button.textContent).toBe("Steve|idle|linked|1");
    expect(fake.callsOf("pageReady")).toHaveLength(1);
    const root = document.documentElement;
    expect(root.dataset).toMatchObject({ page: "home", tint: "dark", acc: "0", dock: "idle" });
    expect(root.lang).toBe("en-us");
    expect(root.style.getPropertyValue("--ga")).toBe("0.780");
  });

  it("sets the root attributes before the layout effects inside it read the styles they steer", () => {
    for (const name of ["data-page", "data-tint", "data-dock", "lang"]) document.documentElement.removeAttribute(name);
    const seen: Array<Record<string, string | undefined>> = [];
    function Reader() {
      useLayoutEffect(() => {
        const root = document.documentElement;
        seen.push({ page: root.dataset.page, tint: root.dataset.tint, dock: root.dataset.dock, lang: root.lang });
      }, []);
      return null;
    }
    const fake = fakeService();
    render(
      <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
        <Reader />
      </AppProvider>,
    );
    expect(seen).toEqual([{ page: "home", tint: "dark", dock: "idle", lang: "en-us" }]);
  });

  it("a batch of log lines draws again what reads the log, and nothing else", async () => {
    const fake = fakeService();
    let stateDraws = 0;
    function StateReader() {
      useApp();
      stateDraws++;
      return null;
    }
    function LogReader() {
      return <output>{useLogs().map((line) => line.text).join("|")}</output>;
    }
    render(
      <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
        <StateReader />
        <LogReader />
      </AppProvider>,
    );
    await act(settle);
    const drawn = stateDraws;
    act(() => {
      for (const text of ["a", "b"]) fake.handlers().launch({ type: "log", cls: "l-out", text });
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, LOG_BATCH_MS + 50)));
    expect(screen.getByRole("status").textContent).toBe("a|b");
    expect(stateDraws).toBe(drawn);
    // Any other change still reaches every reader.
    act(() => fake.handlers().closeBlocked());
    expect(stateDraws).toBeGreaterThan(drawn);
  });
});
