import { describe, expect, it } from "vitest";
import { pageNames } from "../state/pages";
import { mapStorage } from "../state/testkit";
import { navGroups } from "./nav-table";
import { readFolded, storeFolded } from "./folded-storage";
import { pillSquash, pillStep } from "./pill-spring";
import { versionLabel } from "../texts/version-label";

describe("versionLabel", () => {
  it.each([
    ["2.0.7", "stable", "2.0.7"],
    ["2.0.7", "beta", "2.0.7 Beta"],
  ])("%s on %s reads %s", (version, channel, label) => {
    expect(versionLabel(version, channel)).toBe(label);
  });
});

describe("the navigation", () => {
  it("lists every page once, in drawing order", () => {
    expect(navGroups.flatMap((group) => group.items.map((item) => item.page))).toEqual(pageNames);
  });
});

describe("folded groups in storage", () => {
  it.each([
    [null, []],
    ['["nav.tesk"]', ["nav.tesk"]],
    ['["nav.tesk","nav.settings"]', ["nav.tesk", "nav.settings"]],
    ['{"nav.tesk":true}', []],
    ['["nav.tesk",3]', []],
    ['"nav.tesk"', []],
    ["[not json", []],
  ])("%s reads as %j", (raw, folded) => {
    const storage = mapStorage(raw === null ? {} : { "tesk.nav.folded": raw });
    expect(readFolded(storage)).toEqual(folded);
  });

  it("reads a failing storage as none folded and ignores failing writes", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readFolded(broken)).toEqual([]);
    expect(() => storeFolded(broken, "nav.tesk", true)).not.toThrow();
  });

  it("adds a title when a group folds and removes it when it unfolds", () => {
    const storage = mapStorage({ "tesk.nav.folded": '["nav.settings"]' });
    storeFolded(storage, "nav.tesk", true);
    expect(readFolded(storage)).toEqual(["nav.settings", "nav.tesk"]);
    storeFolded(storage, "nav.settings", false);
    expect(storage.map.get("tesk.nav.folded")).toBe('["nav.tesk"]');
  });
});

describe("selection pill spring", () => {
  it("overshoots, then comes to rest exactly on the target", () => {
    const pill = { y: 0, speed: 0 };
    let frames = 0;
    let highest = 0;
    while (pillStep(pill, 100, 1 / 60)) {
      highest = Math.max(highest, pill.y);
      frames += 1;
      expect(frames).toBeLessThan(500);
    }
    expect(highest).toBeGreaterThan(100);
    expect(pill).toEqual({ y: 100, speed: 0 });
  });

  it("caps a long frame at 32 ms", () => {
    const stalled = { y: 0, speed: 0 };
    const capped = { y: 0, speed: 0 };
    pillStep(stalled, 100, 1);
    pillStep(capped, 100, 0.032);
    expect(stalled).toEqual(capped);
    expect(capped.speed).toBeCloseTo(380 * 100 * 0.032);
  });

  it.each([
    [0, 1, 1],
    [380, 0.965, 1.1],
    [-380, 0.965, 1.1],
    [3800, 0.909, 1.26],
    [20000, 0.909, 1.26],
  ])("squashes by speed %d", (speed, x, y) => {
    const squash = pillSquash(speed);
    expect(squash.x).toBeCloseTo(x, 6);
    expect(squash.y).toBeCloseTo(y, 6);
  });
});
