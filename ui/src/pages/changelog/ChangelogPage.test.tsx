// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ChangeEntry } from "../../service/types";
import { AppProvider } from "../../state";
import { deferred, fakeService, flags, sampleBoot, settle } from "../../state/testkit";
import { ChangelogPage } from "./ChangelogPage";

afterEach(cleanup);

const list = () => document.querySelector(".change-list") as HTMLElement;
const rows = () => Array.from(list().querySelectorAll(".row"), (row) => row.textContent);

describe("ChangelogPage", () => {
  it("goes from loading to failed, retries on a click and then lists the entries with their badges", async () => {
    const fake = fakeService();
    const answers = [deferred<ChangeEntry[]>(), deferred<ChangeEntry[]>()];
    let asked = 0;
    fake.answer("changelog", () => answers[asked++].promise);
    render(
      <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still&page=changelog")}>
        <ChangelogPage />
      </AppProvider>,
    );
    await act(settle);
    expect(rows()).toEqual(["Loading the changelog…"]);
    expect(screen.queryByText(/changes$/)).toBeNull();

    await act(async () => {
      answers[0].reject({ code: "changelog.failed", detail: null });
      await settle();
    });
    expect(rows()).toEqual(["Could not load the changelogTry again"]);

    await act(async () => {
      screen.getByRole("button", { name: /Try again/ }).click();
      await settle();
    });
    expect(asked).toBe(2);
    expect(rows()).toEqual(["Loading the changelog…"]);

    await act(async () => {
      answers[1].resolve([
        { type: "add", text: "Server list" },
        { type: "fix", text: "Faster sign-in" },
        { type: "remove", text: "Old skins tab" },
      ]);
      await settle();
    });
    expect(rows()).toEqual(["NewServer list", "FixFaster sign-in", "RemovedOld skins tab"]);
    expect(Array.from(list().querySelectorAll(".row > .type"), (badge) => badge.className)).toEqual(["type add", "type fix", "type remove"]);
    expect(screen.getByText("3 changes")).toBeTruthy();
  });

  it("says so when the list is empty and shows no count", async () => {
    const fake = fakeService();
    fake.answer("changelog", () => []);
    render(
      <AppProvider service={fake.service} boot={sampleBoot()} assets={{ defaultSkin: "s", defaultHead: "h" }} flags={flags("still&page=changelog")}>
        <ChangelogPage />
      </AppProvider>,
    );
    await act(settle);
    expect(rows()).toEqual(["No changes listed yet"]);
    expect(document.querySelector(".doc-count")).toBeNull();
  });
});
