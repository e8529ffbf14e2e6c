// The diagnostics report: its redaction and excerpts, the summary, and the
// archive written through the save dialog, read back by Python's zipfile and
// by unzip.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "accounts/fake_protection.h"
#include "accounts/store.h"
#include "game/launch/launch_state.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/system_version.h"
#include "support/command_fixture.h"
#include "update/diagnostics_report.h"
#include "update/diagnostics_summary.h"
#include "update/diagnostics_zip.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A table of texts runs through redact_report_text with the secrets of one account store. Both the
// refresh and the access field of an account can supply a secret. Each case passes the home folder
// it wants masked, or none, so token masking and folder masking are checked apart and together.
TEST(DiagnosticsRedactionTest, MasksLogPatternsTokensAndEverySpellingOfTheHomeFolder) {
  accounts::AccountStore store;
  // The third field is the refresh token and the fourth the access token. The second token
  // contains the first one whole, which makes the order of replacement matter.
  store.accounts = {{"A", "0", "refresh-0123456789", "short7!", accounts::AccountKind::Microsoft, {}},
                    {"B", "0", "0", "refresh-0123456789-longer", accounts::AccountKind::Microsoft, {}}};
  const auto secrets = account_secrets(store);
  // The value "0" and the seven-character "short7!" are left out, as masking such short text would
  // hit unrelated words of a report. The list keeps the order of the accounts, so the redaction
  // itself has to deal with overlaps: replacing the shorter token first would turn
  // "refresh-0123456789-longer" into "***-longer" instead of "***".
  EXPECT_EQ(secrets, (std::vector<std::string>{"refresh-0123456789", "refresh-0123456789-longer"}));
  const struct {
    std::string text;
    std::optional<std::string> profile;
    std::string redacted;
  } cases[] = {
      {"a\r\nb\r\n", std::nullopt, "a\nb"},
      {"", std::nullopt, ""},
      {"\n", std::nullopt, ""},
      {"x\n\ny", std::nullopt, "x\n\ny"},
      {"lone\rcr\n", std::nullopt, "lone\rcr"},
      {"token refresh-0123456789-longer and refresh-0123456789", std::nullopt, "token *** and ***"},
      {"short7! stays", std::nullopt, "short7! stays"},
      {"C:\\Users\\Ann\\x c:\\users\\ann\\y C:/Users/Ann/z C:\\\\Users\\\\Ann\\\\w", "C:\\Users\\Ann",
       "%USERPROFILE%\\x %USERPROFILE%\\y %USERPROFILE%/z %USERPROFILE%\\\\w"},
      {"/home/ann/.tesk /HOME/ANN/x /home/annie", "/home/ann", "%USERPROFILE%/.tesk %USERPROFILE%/x %USERPROFILE%ie"},
      {"/home/Zoë/a /home/zoë/b", "/home/Zoë", "%USERPROFILE%/a /home/zoë/b"},
      // Token keys as JSON and in snake_case, which the log masks miss.
      {R"({"accessToken": "eyJ.abc", "refreshToken":"M.R3_x\"y", "name": "A"})", std::nullopt,
       R"({"accessToken": "***", "refreshToken":"***", "name": "A"})"},
      {"access_token=abc&refresh_token=def REFRESH_TOKEN: ghi", std::nullopt,
       "access_token=***&refresh_token=*** REFRESH_TOKEN: ***"},
      {"{\"session_token\" : \"cut off\n\"token\":\"\"}", std::nullopt,
       "{\"session_token\" : \"***\"\n\"token\":\"***\"}"},
      {"my_token=keep tokens=keep \"token\" is a word", std::nullopt, "my_token=keep tokens=keep \"token\" is a word"},
  };
  // CRLF becomes LF and one closing line break is dropped, while a lone CR stays. The home folder
  // matches in other letter cases, with either slash and with doubled backslashes, and no word
  // boundary is needed, so /home/annie becomes %USERPROFILE%ie. A home folder with a non-ASCII
  // letter matches in its exact case.
  for (const auto& c : cases) EXPECT_EQ(redact_report_text(c.text, secrets, c.profile), c.redacted) << c.text;

  // A bare root gives no pattern, since replacing it would rewrite every path in the report.
  EXPECT_EQ(profile_pattern("C:\\"), std::nullopt);
  EXPECT_EQ(profile_pattern("/"), std::nullopt);
  // Closing slashes are cut, so that /home/ann/x still matches and keeps its own separator after
  // the placeholder.
  EXPECT_EQ(profile_pattern("/home/ann//"), "/home/ann");
}

// Each case builds a small device tree in a temporary folder and reads it back as text. Display
// cards alone do not count as a GPU, and renderD128 wins although renderD129 is listed before it.
TEST(GraphicsAdapterTest, NamesTheFirstRenderNodeOrSaysThereIsNone) {
  const struct {
    const char* name;
    // An empty uevent string means the file is not written at all, which is the "unknown driver"
    // case.
    std::vector<std::pair<std::string, std::string>> uevents;  // node, its device's uevent
    std::string text;
  } cases[] = {
      {"no DRM at all", {}, "software (no GPU)"},
      {"a display card without a render node", {{"card0", "DRIVER=simpledrm\n"}}, "software (no GPU)"},
      {"a PCI adapter",
       {{"card0", "DRIVER=i915\n"},
        {"renderD129", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n"},
        {"renderD128", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:3E92\n"}},
       "i915, PCI 8086:3E92"},
      {"a virtual adapter", {{"renderD128", "DRIVER=virtio-pci\n"}}, "virtio-pci"},
      {"no uevent to read", {{"renderD128", ""}}, "unknown driver"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // Without nodes the drm folder itself stays absent, so the first case covers a missing folder
    // and not an empty one.
    if (!c.uevents.empty()) fs::create_directories(dir / "drm");
    for (const auto& [node, uevent] : c.uevents) {
      fs::create_directories(dir / "drm" / node / "device");
      if (!uevent.empty()) test::write_file(dir / "drm" / node / "device" / "uevent", uevent);
    }
    EXPECT_EQ(platform::graphics_adapter_text(dir / "drm"), c.text) << c.name;
  }
}

// The two file helpers behind the report: tail_of_file cuts one file to a byte limit, and
// newest_files picks which files of a folder go in.
TEST(DiagnosticsExcerptTest, CutsAtTheLimitWithAMarkerAndNamesTheNewestFiles) {
  test::TempDir dir;
  test::write_file(dir / "exact.log", std::string(100, 'a'));
  // One byte over the limit of 100, with a first byte that differs, so the expected text shows
  // which end was cut.
  test::write_file(dir / "over.log", "b" + std::string(100, 'c'));
  EXPECT_EQ(tail_of_file(dir / "exact.log", 100, true), std::string(100, 'a'));
  // With true the end of the file is kept and the marker stands before it; with false the start is
  // kept and the marker follows. The marker comes on top of the limit, so the result is longer
  // than 100 bytes.
  EXPECT_EQ(tail_of_file(dir / "over.log", 100, true), "[only the last 100 of 101 bytes]\n" + std::string(100, 'c'));
  EXPECT_EQ(tail_of_file(dir / "over.log", 100, false),
            "b" + std::string(99, 'c') + "\n[only the first 100 of 101 bytes]");
  // A missing file gives no value, which callers can tell from an empty text.
  EXPECT_EQ(tail_of_file(dir / "missing.log", 100, true), std::nullopt);

  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 5; ++i) {
    test::write_file(dir / ("crash-" + std::to_string(i) + ".txt"), "x");
    // The times are set by hand because files written in quick succession may share one. crash-0
    // becomes 10 hours old and crash-4 only 6, so a higher number is newer.
    fs::last_write_time(dir / ("crash-" + std::to_string(i) + ".txt"), now - std::chrono::hours(10 - i));
  }
  // The folder and the link both pass the name filter, and the folder is newer than all the crash
  // files, so it would take the first place if anything but regular files were listed.
  fs::create_directory(dir / "crash-folder.txt");
  fs::create_symlink(dir / "crash-4.txt", dir / "crash-link.txt");
  const auto newest = newest_files(
      dir.path(), [](std::string_view n) { return n.starts_with("crash-"); }, 3);
  EXPECT_EQ(newest, (std::vector<fs::path>{dir / "crash-4.txt", dir / "crash-3.txt", dir / "crash-2.txt"}));
  // A folder that does not exist gives an empty list instead of an exception, so a player without
  // crash reports can still export.
  EXPECT_TRUE(newest_files(
                  dir / "missing", [](std::string_view) { return true; }, 3)
                  .empty());
}

TEST(DiagnosticsSummaryTest, StampsAndPageLinesFollowTheirRules) {
  using std::chrono::sys_days;
  using namespace std::chrono;
  // The seconds are cut and not rounded: 09:05:59 stays 0905.
  EXPECT_EQ(utc_stamp_text(sys_days(year(2026) / March / 2) + 9h + 5min + 59s), "20260302-0905");
  // A time before 1970 is held at the epoch, so a badly set clock still gives a stamp of the usual
  // form.
  EXPECT_EQ(utc_stamp_text(system_clock::time_point(-24h)), "19700101-0000");

  // The hyphen and the exclamation mark leave the key and the line break leaves the value, so a
  // value sent by the page cannot begin a line of its own in the summary.
  EXPECT_EQ(page_line("gpu-vendor!", "Intel\nInc"), "  gpuvendor: IntelInc");
  EXPECT_EQ(page_line("reducedMotion", true), "  reducedMotion: true");
  EXPECT_EQ(page_line("scale", 1.25), "  scale: 1.25");
  // Keys end after 32 characters and values after 200, so the page cannot swell the summary.
  EXPECT_EQ(page_line(std::string(40, 'k'), "v"), "  " + std::string(32, 'k') + ": v");
  EXPECT_EQ(page_line("long", std::string(300, 'x')), "  long: " + std::string(200, 'x'));
  // Control characters are removed before the cut. The other way round, the two bytes of U+0085
  // would count towards the limit and fewer than 200 letters would remain.
  EXPECT_EQ(page_line("cut", "\xc2\x85" + std::string(250, 'y')), "  cut: " + std::string(200, 'y'));  // U+0085 goes
  // Null and arrays give no line at all, while an empty key still does.
  EXPECT_EQ(page_line("none", nullptr), std::nullopt);
  EXPECT_EQ(page_line("list", json::array()), std::nullopt);
  EXPECT_EQ(page_line("", "only"), "  : only");

  // PRETTY_NAME is preferred to NAME, and its quotes are stripped.
  EXPECT_EQ(platform::system_version_line("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                                          "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)");
  // An empty PRETTY_NAME falls back to NAME, here in single quotes, and an empty kernel release
  // leaves out the parentheses. With neither name the text falls back to "Linux".
  EXPECT_EQ(platform::system_version_line("NAME='Arch Linux'\nPRETTY_NAME=\n", ""), "Arch Linux");
  EXPECT_EQ(platform::system_version_line("", "6.8.0"), "Linux (kernel 6.8.0)");
}

// A data folder and a game folder full of what a report must show and hide.
class DiagnosticsExportTest : public test::CommandFixture {
 protected:
  // The expected listing and texts in the tests below depend on these exact files, names and ages,
  // so a change here has to be carried over to them.
  void SetUp() override {
    CommandFixture::SetUp();
    game_ = dir_ / "home" / ".teskclient-orvik";
    {
      // The inner block releases the accounts again as soon as they are filled in.
      auto accounts = core_->accounts->lock();
      accounts->protection = std::make_shared<test::FakeProtection>();
      accounts->accounts = {
          accounts::Account{"Steve", std::string(32, 'a'), "ms-refresh-SECRET-1", "mc-access-SECRET-2",
                            accounts::AccountKind::Microsoft, accounts::AccountState::Online},
          accounts::Account{"Alex", "0", "0", "0", accounts::AccountKind::Offline, accounts::AccountState::SignedOut}};
      // The current account is the offline one, yet the tokens of the Microsoft account must be
      // masked too: the secrets come from all stored accounts.
      accounts->current = "Alex";
    }
    // The summary shows this session as "42 s, exit code Some(1), crash None".
    core_->launch->lock()->session = game::Session{1, 42, 1, std::nullopt, {}, std::nullopt};
    const std::string home = (dir_ / "home").string();
    std::string upper_home = home;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& c : upper_home) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    test::write_file(data() / "logs" / "launch.log",
                     "INFO start\r\nINFO token mc-access-SECRET-2 in " + home + "/x\r\nINFO " + upper_home + "/y\r\n");
    // This makes 2097153 bytes, one more than an excerpt keeps, so the leading A is the byte that
    // must go.
    test::write_file(data() / "logs" / "big.txt", "A" + std::string(2097152, 'b'));
    // The name ends in neither .log nor .txt, so the file must not appear in the archive.
    test::write_file(data() / "logs" / "notes.md", "not a log");
    test::write_file(game_ / "logs" / "latest.log", "first latest ms-refresh-SECRET-1\n");
    // The second place to look for latest.log. The file in game_/logs wins while it is usable;
    // debug.log exists only here.
    test::write_file(game_ / "game" / "logs" / "latest.log", "second latest\n");
    test::write_file(game_ / "game" / "logs" / "debug.log", "debug\n");
    for (int i = 0; i < 5; ++i) {
      const fs::path report = game_ / "game" / "crash-reports" / ("crash-" + std::to_string(i) + ".txt");
      test::write_file(report, "crash " + std::to_string(i));
      // crash-4 is the newest at 6 hours old, and only it, crash-3 and crash-2 are expected in the
      // archive.
      fs::last_write_time(report, fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }
    test::write_file(game_ / "hs_err_pid7.log", "outer jvm crash");
    // The same name in both folders: the outer file is taken and the name appears once, while
    // hs_err_pid8.log is found only in the inner one.
    test::write_file(game_ / "game" / "hs_err_pid7.log", "inner jvm crash");
    test::write_file(game_ / "game" / "hs_err_pid8.log", "other jvm crash");
  }

  std::string python(const std::string& program, const fs::path& zip) {
    const fs::path script = dir_ / "read.py";
    test::write_file(script, program);
    auto child = platform::spawn_process({"/usr/bin/python3", {script.string(), zip.string()}, {}});
    EXPECT_TRUE(child.has_value());
    auto out = child->take_stdout();
    std::string text;
    char buffer[4096];
    // The output is read to its end before the wait, since a child that fills the pipe would block
    // and never exit.
    while (auto got = out.read(buffer)) {
      if (*got == 0) break;
      text.append(buffer, *got);
    }
    // A failed assert in the Python program gives a nonzero exit code and so fails the test here.
    EXPECT_EQ(child->wait(), 0) << text;
    return text;
  }

  // Lies under the home folder, so its path in the report has to begin with %USERPROFILE%.
  fs::path game_;
};

// One long run, because the steps build on each other: a cancelled save, a good one whose archive
// is examined, reveal_diagnostics, a save that fails, one without extension, and
// reveal_diagnostics again once the files are deleted.
TEST_F(DiagnosticsExportTest, TheArchiveHoldsEveryEntryInOrderRedactedAndReadsEverywhere) {
  // Nothing has been exported yet, so there is no report to show.
  EXPECT_EQ(json::parse(call("reveal_diagnostics").body), (json{{"code", "diagnostics.gone"}, {"detail", nullptr}}));
  EXPECT_TRUE(value_of(call("export_diagnostics", {{"page", {{"cores", 8}}}})).is_null());  // cancelled
  EXPECT_EQ(app_.dialogs.requests().back().folder, dir_ / "home");                          // not the working folder

  const fs::path target = dir_ / "out" / "report.zip";
  fs::create_directories(target.parent_path());
  app_.dialogs.set_answer(target);
  // The web view's masked answers give way to the machine's own.
  const json page = {
      {"screen", "1920x\n1080"}, {"gpu", "Apple GPU"}, {"gpuVendor", "Apple Inc."}, {"cores", 8}, {"nothing", nullptr}};
  EXPECT_EQ(value_of(call("export_diagnostics", {{"page", page}})), target.string());
  const auto request = app_.dialogs.requests().back();
  EXPECT_EQ(request.kind, platform::FileDialogRequest::Kind::Save);
  EXPECT_TRUE(request.file_name.starts_with("TeskLauncher-diagnostics-")) << request.file_name;
  EXPECT_TRUE(request.file_name.ends_with(".zip"));
  ASSERT_EQ(request.filters.size(), 1U);
  EXPECT_EQ(request.filters[0].name, "ZIP");
  // The archive is built under another name beside the target, and after a good save that file
  // must be gone.
  EXPECT_FALSE(fs::exists(part_path(target)));

  const std::string listing = python(R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        assert info.compress_type == zipfile.ZIP_DEFLATED, info.filename
        assert info.date_time == (1980, 1, 1, 0, 0, 0), info.date_time
        print(info.filename)
)",
                                     target);
  // The summary comes first, then the launcher's files, then the game's with the newest crash
  // report leading.
  EXPECT_EQ(listing,
            "summary.txt\nlauncher/Config.json\nlauncher/big.txt\nlauncher/launch.log\nlauncher/last-game.json\n"
            "launcher/game-files.txt\ngame/latest.log\ngame/debug.log\ngame/crash-reports/crash-4.txt\n"
            "game/crash-reports/crash-3.txt\ngame/crash-reports/crash-2.txt\ngame/hs_err_pid7.log\n"
            "game/hs_err_pid8.log\n");
  // A second reader, independent of Python, tests every entry as well.
  auto unzip = platform::spawn_process({"/usr/bin/unzip", {"-t", "-q", target.string()}, {}});
  ASSERT_TRUE(unzip.has_value());
  EXPECT_EQ(unzip->wait(), 0);

  const std::string contents = python(R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        sys.stdout.write("== " + name + "\n" + z.read(name).decode("utf-8") + "\n")
)",
                                      target);
  const std::string home = (dir_ / "home").string();
  // Both stored tokens contain this word, so one search covers them wherever they were written.
  EXPECT_EQ(contents.find("SECRET"), std::string::npos);
  EXPECT_EQ(contents.find(home), std::string::npos);
  std::string lower = contents;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string lower_home = home;
  for (char& c : lower_home) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Comparing in lower case also finds the upper-case spelling written to launch.log.
  EXPECT_EQ(lower.find(lower_home), std::string::npos);
  EXPECT_EQ(contents.find('\r'), std::string::npos);
  // The == follows the single line break that the script adds, which shows that the log's own last
  // one was dropped.
  EXPECT_NE(
      contents.find("== launcher/launch.log\nINFO start\nINFO token *** in %USERPROFILE%/x\nINFO %USERPROFILE%/y\n=="),
      std::string::npos)
      << contents.substr(0, 3000);
  EXPECT_NE(contents.find("== launcher/big.txt\n[only the last 2097152 of 2097153 bytes]\nbbb"), std::string::npos);
  EXPECT_NE(contents.find("== game/latest.log\nfirst latest ***\n"), std::string::npos);
  EXPECT_NE(contents.find("== game/hs_err_pid7.log\nouter jvm crash\n"), std::string::npos);
  EXPECT_NE(contents.find("Accounts: 2 [Microsoft, Offline], current Offline\n"), std::string::npos);
  EXPECT_NE(contents.find("Game folder: %USERPROFILE%/.teskclient-orvik\n"), std::string::npos);
  // The core count is this machine's and not the page's 8, the gpu text is replaced, and gpuVendor
  // and the null value have no line. The lines are sorted by key because a json object keeps its
  // keys sorted.
  const std::string page_lines = "Page:\n  cores: " + std::to_string(std::thread::hardware_concurrency()) +
                                 "\n  gpu: " + platform::graphics_adapter_text() +
                                 "\n  screen: 1920x1080\nLast game: 42 s, exit code Some(1), crash None\n";
  EXPECT_NE(contents.find(page_lines), std::string::npos) << contents.substr(0, 3000);

  EXPECT_TRUE(value_of(call("reveal_diagnostics")).is_null());
  ASSERT_EQ(app_.files.revealed().size(), 1U);
  EXPECT_EQ(app_.files.revealed().back(), target);

  // A save that fails keeps the earlier report for reveal_diagnostics.
  app_.dialogs.set_answer(dir_ / "missing-folder" / "report.zip");
  // The folder of the chosen path does not exist, so the archive cannot be written; the error
  // carries a text as its detail.
  const json failed = json::parse(call("export_diagnostics", {{"page", nullptr}}).body);
  EXPECT_EQ(app_.dialogs.requests().back().folder, dir_ / "out");  // where the last one went
  EXPECT_EQ(failed["code"], "diagnostics.failed");
  EXPECT_TRUE(failed["detail"].is_string());
  EXPECT_TRUE(value_of(call("reveal_diagnostics")).is_null());
  EXPECT_EQ(app_.files.revealed().back(), target);

  // A report without extension is written through report.zip.part and moved there.
  app_.dialogs.set_answer(dir_ / "out" / "report");
  // A page value that is not an object does not stop the export.
  EXPECT_EQ(value_of(call("export_diagnostics", {{"page", "not an object"}})), (dir_ / "out" / "report").string());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "report"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "report.zip.part"));

  fs::remove(target);
  fs::remove(dir_ / "out" / "report");
  // The export had succeeded, so the file itself is looked for at the time of the call.
  EXPECT_EQ(json::parse(call("reveal_diagnostics").body)["code"], "diagnostics.gone");
}

// A game log that is a link is followed only to a file in the game folder;
// one leaving it counts as missing, so the next candidate is taken.
TEST_F(DiagnosticsExportTest, GameLogLinksLeavingTheGameFolderAreNotFollowed) {
  test::write_file(dir_ / "elsewhere.log", "outside the game folder\n");
  // The regular file has to go first, as a link cannot be created over an existing name.
  fs::remove(game_ / "logs" / "latest.log");
  fs::create_symlink(dir_ / "elsewhere.log", game_ / "logs" / "latest.log");
  // Inside the game folder but outside game/logs, so a link to it may be followed.
  test::write_file(game_ / "kept.log", "debug inside\n");
  fs::remove(game_ / "game" / "logs" / "debug.log");
  fs::create_symlink(game_ / "kept.log", game_ / "game" / "logs" / "debug.log");
  const fs::path target = dir_ / "links.zip";
  app_.dialogs.set_answer(target);
  EXPECT_EQ(value_of(call("export_diagnostics", {{"page", nullptr}})), target.string());
  const std::string contents = python(R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name in ("game/latest.log", "game/debug.log"):
            sys.stdout.write("== " + name + "\n" + z.read(name).decode("utf-8") + "\n")
)",
                                      target);
  // latest.log comes from the second place because the link in the first leaves the folder;
  // debug.log is read through its link.
  EXPECT_EQ(contents, "== game/latest.log\nsecond latest\n== game/debug.log\ndebug inside\n");
}

}  // namespace
}  // namespace tesk::update
