import { describe, expect, it } from "vitest";
import { makeText } from "../../texts";
import { shownLogLine } from "./log-line";

const t = makeText("en_us");

describe("a launch-log row", () => {
  it.each([
    ["ERROR launch.missingJava: /games/java/bin/java", "ERROR The game's bundled Java is missing. Use Check & Repair (/games/java/bin/java)", true],
    ["ERROR launch.startFailed: no such file", "ERROR Could not start the game process: no such file", true],
    ["ERROR launch.directoryBusy", "ERROR Another launcher is using this game folder. Wait for it to finish or close it, then try again", true],
    ["ERROR not.aKnownCode: x", "ERROR not.aKnownCode: x", false],
    ["ERROR Exception in thread main", "ERROR Exception in thread main", false],
    ["INFO launch.missingJava", "INFO launch.missingJava", false],
  ])("%j reads %j", (text, shown, failure) => {
    expect(shownLogLine(t, text)).toEqual({ text: shown, failure });
  });
});
