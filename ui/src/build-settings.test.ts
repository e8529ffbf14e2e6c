import { describe, expect, it } from "vitest";
import { buildSettings } from "./build-settings";
import { repositoryName } from "./pages/settings/about-links";
import { accountPageUrl, announcementPageUrl } from "./sheets/site";

describe("build settings", () => {
  // The settings come from the build's configuration: whatever it was given,
  // every address must be one the page can open as an outward link.
  it("are whole https addresses", () => {
    const { version: _version, ...addresses } = buildSettings;
    expect(Object.keys(addresses).sort()).toEqual(
      ["clientSourceUrl", "cloudUrl", "discordUrl", "sourceUrl", "videoUrl", "websiteUrl"].sort(),
    );
    for (const address of Object.values(addresses)) expect(new URL(address).protocol).toBe("https:");
  });

  it("place the site's pages below the web site, whatever its form", () => {
    expect(accountPageUrl().startsWith(new URL(buildSettings.websiteUrl).origin)).toBe(true);
    expect(announcementPageUrl("a&b")).toMatch(/\/announcements\/detail\/\?id=a%26b$/);
  });

  it("name a repository by the last two parts of its address", () => {
    const cases: [string, string][] = [
      ["https://github.example/Quendrel/Legacy-TeskClient", "Quendrel / Legacy-TeskClient"],
      ["https://git.test/group/sub/client/", "sub / client"],
      ["https://git.test/client", "client"],
    ];
    for (const [address, name] of cases) expect(repositoryName(address)).toBe(name);
  });
});
