// @vitest-environment happy-dom
import { act, cleanup, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PackLook } from "../../scene/packs";
import type { PackEntry } from "../../service/types";
import { AppProvider } from "../../state";
import { fakeService, flags, sampleBoot, settle } from "../../state/testkit";
import { KEPT_LOOKS, usePackLook } from "./use-pack-look";

// The look of a pack is what its files make; here, a record naming the pack.
vi.mock("../../scene/packs", async (original) => ({
  ...(await original<typeof import("../../scene/packs")>()),
  loadPackLook: async (fetch: (paths: string[]) => Promise<unknown>) => {
    const answer = (await fetch([])) as { pack: string | null; fail?: boolean };
    if (answer.fail) throw new Error("unreadable");
    return { name: answer.pack ?? "game" } as unknown as PackLook;
  },
}));

afterEach(cleanup);

const entry = (id: string): PackEntry => ({ id, description: "", format: 1, icon: null, folder: false, bytes: 10, enabled: null });
const nameOf = (look: PackLook | null) => (look as unknown as { name: string } | null)?.name ?? null;

function mount(ids: string[], failing = new Set<string>()) {
  const fake = fakeService();
  fake.answer("packList", () => ids.map(entry));
  fake.answer("packFiles", (pack: string | null) => ({ pack, fail: pack !== null && failing.has(pack) }));
  const shown: string[] = [];
  const wrapper = ({ children }: { children: ReactNode }) => (
    <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still")}>
      {children}
    </AppProvider>
  );
  const hook = renderHook(
    () => usePackLook({ shown: true, ready: true, installed: null, show: (look) => shown.push(nameOf(look)!) }),
    { wrapper },
  );
  const loads = (pack: string | null) => fake.callsOf("packFiles").filter(([id]) => id === pack).length;
  const select = async (id: string | null) => {
    await act(async () => {
      hook.result.current.select(id);
      await settle();
    });
  };
  return { hook, shown, loads, select };
}

describe("usePackLook", () => {
  it("loads each look once while it is kept, and lets the oldest go", async () => {
    const ids = Array.from({ length: KEPT_LOOKS + 1 }, (_, n) => `p${n}.zip`);
    const { hook, loads, select } = mount(ids);
    await act(settle);
    expect(nameOf(hook.result.current.look)).toBe("game");

    await select("p0.zip");
    await select(null);
    await select("p0.zip");
    expect([loads(null), loads("p0.zip")]).toEqual([1, 1]);
    expect(nameOf(hook.result.current.sheetLook)).toBe("p0.zip");

    // Past the kept number the least recently used looks go: the game's first, then p0.
    for (const id of ids.slice(1)) await select(id);
    await select("p0.zip");
    expect(loads("p0.zip")).toBe(2);
    await select(ids.at(-1)!);
    expect(loads(ids.at(-1)!)).toBe(1);
  });

  it("tries a look that failed again, and shows the game's look while comparing without changing the sheet", async () => {
    const failing = new Set(["bad.zip"]);
    const { hook, shown, loads, select } = mount(["bad.zip", "good.zip"], failing);
    await act(settle);
    await select("bad.zip");
    expect(hook.result.current.failure).toBeInstanceOf(Error);
    expect(hook.result.current.sheetLook).toBeNull();
    failing.clear();
    await select("good.zip");
    await select("bad.zip");
    expect(loads("bad.zip")).toBe(2);
    expect(hook.result.current.failure).toBeNull();

    await act(async () => {
      hook.result.current.setComparing(true);
      await settle();
    });
    expect(shown.at(-1)).toBe("game");
    expect(nameOf(hook.result.current.look)).toBe("bad.zip");
    await act(async () => {
      hook.result.current.setComparing(false);
      await settle();
    });
    expect(shown.at(-1)).toBe("bad.zip");
  });
});
