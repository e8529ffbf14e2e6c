// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PackPreview } from "../../scene/packs";
import { settle } from "../../state/testkit";
import { usePackPreview, type PreviewSettings } from "./use-pack-preview";

// The preview's handle, recording what the page asks of it (happy-dom has no WebGL to draw with).
const made: { calls: string[] }[] = [];
vi.mock("../../scene/packs", async (original) => ({
  ...(await original<typeof import("../../scene/packs")>()),
  createPackPreview: async () => {
    const calls: string[] = [];
    made.push({ calls });
    const record =
      (name: string) =>
      (...args: unknown[]) => {
        calls.push(`${name} ${args.join(" ")}`.trim());
        return name === "setSkin" ? Promise.resolve() : undefined;
      };
    // Not a promise itself: the proxy has no "then".
    return new Proxy({} as PackPreview, { get: (_target, name: string) => (name === "then" ? undefined : record(name)) });
  },
}));

afterEach(() => {
  cleanup();
  made.length = 0;
});

function Stage({ shown, settings }: { shown: boolean; settings: PreviewSettings }) {
  const preview = usePackPreview(shown, settings);
  return (
    <div ref={preview.box} data-ready={preview.ready ? "" : undefined}>
      <canvas ref={preview.canvas3d} />
      <canvas ref={preview.cross} />
      <canvas ref={preview.hud} />
    </div>
  );
}

describe("usePackPreview", () => {
  it("is made once when first shown, runs only while shown, follows the settings and is disposed with the page", async () => {
    const settings: PreviewSettings = { skin: "steve.png", view: "world", tier: "diamond", burning: false };
    const view = render(<Stage shown={false} settings={settings} />);
    await act(settle);
    expect(made).toHaveLength(0);

    view.rerender(<Stage shown settings={settings} />);
    await act(settle);
    expect(made).toHaveLength(1);
    const { calls } = made[0];
    expect(calls).toEqual(expect.arrayContaining(["setActive true", "setSkin steve.png", "setView world", "setTier diamond", "setBurning false"]));

    calls.length = 0;
    view.rerender(<Stage shown={false} settings={{ ...settings, tier: "iron", burning: true }} />);
    view.rerender(<Stage shown settings={{ ...settings, tier: "iron", burning: true }} />);
    await act(settle);
    expect(made).toHaveLength(1);
    expect(calls).toEqual(["setActive false", "setTier iron", "setBurning true", "setActive true"]);

    calls.length = 0;
    view.unmount();
    expect(calls).toEqual(["dispose"]);
  });
});
