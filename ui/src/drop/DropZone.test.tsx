// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useApp } from "../state/AppProvider";
import { deferred, fakeService, settle, type FakeService } from "../state/testkit";
import type { InstalledPack } from "../service/types";
import { DropZone } from "./DropZone";
import { dispatchDrag, dropFiles, filesTransfer, Providers, wardrobeFakes, type WardrobeFakes } from "./testkit";
import type { PictureSize } from "./picture-size";

afterEach(cleanup);

function Toasts() {
  const { toasts } = useApp();
  return (
    <ul data-testid="toasts">
      {toasts.map((toast) => (
        <li key={toast.id}>{`${toast.kind}: ${toast.text}`}</li>
      ))}
    </ul>
  );
}

// Pictures carry their size in their name ("64x32.png"), since the test page cannot decode them.
async function sizeFromName(file: File): Promise<PictureSize | null> {
  const match = /(\d+)x(\d+)/.exec(file.name);
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

function mount(fake: FakeService = fakeService(), wardrobe?: WardrobeFakes) {
  const view = render(
    <Providers fake={fake} wardrobe={wardrobe}>
      <DropZone readSize={sizeFromName} />
      <Toasts />
    </Providers>,
  );
  const toasts = () => Array.from(view.getByTestId("toasts").children, (row) => row.textContent);
  const overlay = () => view.container.querySelector(".drop-zone")!;
  return { toasts, overlay };
}

const png = (name: string) => new File(["png"], name, { type: "image/png" });
const zip = (name: string) => new File(["zip"], name, { type: "application/zip" });

async function drop(...files: File[]) {
  await act(async () => {
    dropFiles(...files);
    await settle();
  });
}

describe("DropZone", () => {
  it.each<[string, boolean, "cape" | "skin", File, string[]]>([
    ["a 64 x 64 skin opens the wardrobe with it", false, "cape", png("64x64.png"), ["openWardrobe 64x64.png"]],
    [
      "a 64 x 32 cape opens the cape tab and drafts it",
      false,
      "skin",
      png("64x32.png"),
      ["setTab cape", "openStudio", "draftCape 64x32.png"],
    ],
    ["a GIF opens the cape tab without its size", false, "cape", new File(["g"], "wave.gif"), ["setTab cape", "openStudio", "draftCape wave.gif"]],
    ["the open skin tab adds any picture", true, "skin", png("100x100.png"), ["addSkin 100x100.png"]],
    ["the open cape tab drafts any picture", true, "cape", png("100x100.png"), ["draftCape 100x100.png"]],
  ])("%s", async (_what, open, tab, file, calls) => {
    const wardrobe = wardrobeFakes(open, tab);
    const { toasts } = mount(fakeService(), wardrobe);
    await drop(file);
    expect(wardrobe.calls).toEqual(calls);
    expect(toasts()).toEqual([]);
  });

  it("refuses a picture of another size and files of other kinds", async () => {
    const wardrobe = wardrobeFakes(false, "cape");
    const { toasts } = mount(fakeService(), wardrobe);
    await drop(png("100x100.png"));
    await drop(new File(["t"], "notes.txt", { type: "text/plain" }));
    expect(wardrobe.calls).toEqual([]);
    expect(toasts()).toEqual(["error: This file can't be used here", "error: This file can't be used here"]);
  });

  it("takes only the first of several files and says so", async () => {
    const fake = fakeService();
    const wardrobe = wardrobeFakes(false, "cape");
    const { toasts } = mount(fake, wardrobe);
    await drop(png("64x64.png"), zip("pack.zip"));
    expect(toasts()).toEqual(["info: One file at a time: only the first was used"]);
    expect(wardrobe.calls).toEqual(["openWardrobe 64x64.png"]);
    expect(fake.callsOf("installPack")).toEqual([]);
  });

  it("lets skins and capes fall through quietly while no wardrobe state is there", async () => {
    const { toasts } = mount();
    await drop(png("64x64.png"));
    await drop(png("64x32.png"));
    expect(toasts()).toEqual([]);
  });

  it("shows the overlay while files are over the window", () => {
    const { overlay } = mount();
    expect(overlay().className).toBe("drop-zone");
    act(() => void dispatchDrag("dragenter", filesTransfer(zip("pack.zip"))));
    expect(overlay().className).toBe("drop-zone on");
    expect(overlay().textContent).toContain("Drop to install");
    act(() => void dispatchDrag("dragleave", filesTransfer(zip("pack.zip"))));
    expect(overlay().className).toBe("drop-zone");
  });

  describe("a dropped pack", () => {
    function installing() {
      const fake = fakeService();
      const reply = deferred<InstalledPack>();
      fake.answer("installPack", () => reply.promise);
      const events: unknown[] = [];
      const listen = (event: Event) => events.push((event as CustomEvent).detail);
      window.addEventListener("tesk:pack-installed", listen);
      const view = mount(fake);
      return { fake, reply, events, view, stop: () => window.removeEventListener("tesk:pack-installed", listen) };
    }

    it("installs with the overlay busy, then toasts its name and tells the packs page", async () => {
      const { fake, reply, events, view, stop } = installing();
      const file = zip("Faithful.ZIP");
      await drop(file);
      expect(fake.callsOf("installPack")).toEqual([[file]]);
      expect(view.overlay().className).toBe("drop-zone busy");
      expect(view.overlay().textContent).toContain("Installing…");
      expect(view.overlay().querySelector(".drop-hint")?.textContent).toBe("Faithful");

      await act(async () => {
        reply.resolve({ kind: "resourcePack", name: "Faithful.ZIP" });
        await settle();
      });
      expect(view.toasts()).toEqual(["info: Resource pack Faithful added"]);
      expect(events).toEqual(["Faithful.ZIP"]);
      expect(view.overlay().className).toBe("drop-zone");
      stop();
    });

    it("toasts a shader pack and raises nothing", async () => {
      const { reply, events, view, stop } = installing();
      await drop(zip("BSL Shaders.zip"));
      await act(async () => {
        reply.resolve({ kind: "shaderPack", name: "BSL Shaders.zip" });
        await settle();
      });
      expect(view.toasts()).toEqual(["info: Shader pack BSL Shaders added"]);
      expect(events).toEqual([]);
      stop();
    });

    it("shows a refusal and leaves the busy state", async () => {
      const { reply, events, view, stop } = installing();
      await drop(zip("broken.zip"));
      await act(async () => {
        reply.reject({ code: "pack.nested", detail: null });
        await settle();
      });
      expect(view.toasts()).toEqual([
        "error: That pack sits inside an extra folder, so the game can’t read it. Zip the inner folder’s contents and drop that",
      ]);
      expect(events).toEqual([]);
      expect(view.overlay().className).toBe("drop-zone");
      stop();
    });
  });
});
