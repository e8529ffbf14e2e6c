// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ConfigEntry, ConfigPage, ProfileEntry } from "../../service/types";
import { AppProvider, ExtrasProvider } from "../../state";
import { deferred, fakeService, flags, sampleBoot, settle } from "../../state/testkit";
import { afterFavorite, configTabs, tagWords } from "./config-rules";
import { ConfigsPage } from "./ConfigsPage";

afterEach(cleanup);

const item = (id: string, extra: Partial<ConfigEntry> = {}): ConfigEntry => ({
  id,
  title: `Config ${id}`,
  description: "",
  clientVersion: "8.0",
  updatedAt: "2026-05-01T10:00:00Z",
  ...extra,
});

const pageOf = (items: ConfigEntry[], extra: Partial<ConfigPage> = {}): ConfigPage => ({
  items,
  page: 0,
  totalPages: 1,
  total: items.length,
  ...extra,
});

const profile = (id: string, name: string, active: boolean): ProfileEntry => ({
  id,
  name,
  active,
  default: id === "default",
  source: id === "default" ? "local" : "community",
  server: "",
});

describe("config rules", () => {
  it("takes the first twelve tag words, records by key, id, name or label", () => {
    const records = [{ key: "a", name: "x" }, { id: 7 }, { name: "n" }, { label: "l" }, {}, "", null, 5];
    expect(tagWords(records)).toEqual(["a", "7", "n", "l"]);
    expect(tagWords(Array.from({ length: 20 }, (_, i) => `t${i}`))).toHaveLength(12);
    expect(tagWords("bedwars")).toEqual([]);
  });

  it("offers backups with their capability or while the account is not linked", () => {
    expect(configTabs(true, true)).toEqual(["local", "favorite", "backup", "library"]);
    expect(configTabs(true, false)).toEqual(["local", "favorite", "library"]);
    expect(configTabs(false, false)).toEqual(["local", "favorite", "backup", "library"]);
  });

  it("drops an unfavourited item from the favourites and counts the rest", () => {
    const last = afterFavorite(pageOf([item("a")], { favoriteQuota: { used: 1, limit: 20 } }), "favorite", "a", false);
    expect(last.items).toEqual([]);
    expect(last.favoriteQuota).toEqual({ used: 0, limit: 20 });
    const starred = afterFavorite(pageOf([item("a"), item("b", { favorites: 4 })]), "library", "b", true);
    expect(starred.items[1]).toMatchObject({ favorited: true, favorites: 5 });
    expect(starred.items[0].favorited).toBeUndefined();
    expect(afterFavorite(pageOf([item("a")]), "library", "a", false).items[0].favorites).toBe(0);
  });
});

function mount(mode: "linked" | "unlinked" | "unavailable") {
  const fake = fakeService();
  fake.answer("communityStatus", () =>
    mode === "linked"
      ? { mode, capabilities: ["favorite_add_v1", "private_backups_v1"], account: null }
      : { mode, capabilities: [], account: null },
  );
  fake.answer("localProfiles", () => [profile("default", "Default", true)]);
  fake.answer("configOptions", () => ({ tags: ["bedwars", { key: "mine" }], versions: [] }));
  fake.answer("configLibrary", (q: string, page: number) =>
    pageOf([item(`${q || "all"}-${page}`), item("second")], { page, totalPages: 3 }),
  );
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  const boot = sampleBoot();
  render(
    <AppProvider service={fake.service} boot={boot} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still&page=configs")}>
      <ExtrasProvider session={null} flags={flags("still&page=configs")}>
        <ConfigsPage />
      </ExtrasProvider>
    </AppProvider>,
  );
  return fake;
}

const tab = (name: string) => screen.getByRole("tab", { name });

describe("ConfigsPage", () => {
  it("sends one library request for a quick search and pages from the first page again", async () => {
    const fake = mount("linked");
    await act(settle);
    await act(async () => tab("Library").click());
    await waitFor(() => expect(document.querySelector('[data-id="all-0"]')).toBeTruthy());
    expect(screen.getByRole("button", { name: "Bed Wars" })).toBeTruthy();
    await act(async () => (document.getElementById("configsNext") as HTMLButtonElement).click());
    await waitFor(() => expect(document.querySelector('[data-id="all-1"]')).toBeTruthy());

    const search = document.getElementById("configsSearch") as HTMLInputElement;
    fireEvent.change(search, { target: { value: " b" } });
    fireEvent.change(search, { target: { value: " bw " } });
    await waitFor(() => expect(document.querySelector('[data-id="bw-0"]')).toBeTruthy());
    const queries = fake.callsOf("configLibrary").map((args) => [args[0], args[1], args[4]]);
    expect(queries).toEqual([
      ["", 0, "newest"],
      ["", 1, "newest"],
      ["bw", 0, "newest"],
    ]);
  });

  it("installs one config at a time and shows it in the local tab", async () => {
    const fake = mount("linked");
    const answer = deferred<unknown>();
    fake.answer("installConfig", () => answer.promise);
    await act(settle);
    await act(async () => tab("Library").click());
    await waitFor(() => expect(document.querySelector('[data-id="all-0"]')).toBeTruthy());
    const installs = () => Array.from(document.querySelectorAll<HTMLElement>(".config-install"));
    await act(async () => installs()[0].click());
    await act(async () => installs()[1].click());
    expect(fake.callsOf("installConfig")).toEqual([["library", "all-0", "Config all-0", true]]);
    expect(installs()[0].getAttribute("aria-busy")).toBe("true");
    await act(async () => {
      answer.resolve({ name: "Config all-0", profiles: [profile("default", "Default", false), profile("p-1", "Config all-0", true)] });
      await settle();
    });
    expect(installs()[0].textContent).toBe("Install");
    await act(async () => tab("On this PC").click());
    expect(document.querySelector('.profile-row.active[data-id="p-1"]')).toBeTruthy();
  });

  it.each([
    ["unlinked", "Favorites", "Link your website account", "#teskBind"],
    ["unlinked", "Backups", "Link your website account", "#teskBind"],
    ["unavailable", "Favorites", "Can't reach Tesk", "#configsRetry"],
    ["unavailable", "Backups", "Can't reach Tesk", "#configsRetry"],
  ] as const)("gates the %s account's %s with %j, loading nothing", async (mode, name, title, action) => {
    const fake = mount(mode);
    await act(settle);
    await act(async () => tab(name).click());
    const gate = document.getElementById("configsNeedLink") as HTMLElement;
    expect(gate.querySelector(".configs-gate-title")?.textContent).toBe(title);
    expect(gate.querySelector(action)).toBeTruthy();
    expect(gate.textContent).not.toContain("library");
    expect([...fake.callsOf("configFavorites"), ...fake.callsOf("configBackups")]).toEqual([]);
  });

  it("asks for the status again from the unreachable gate", async () => {
    const fake = mount("unavailable");
    await act(settle);
    await act(async () => tab("Favorites").click());
    const asked = fake.callsOf("communityStatus").length;
    await act(async () => (document.getElementById("configsRetry") as HTMLButtonElement).click());
    await act(settle);
    expect(fake.callsOf("communityStatus").length).toBe(asked + 1);
  });
});
