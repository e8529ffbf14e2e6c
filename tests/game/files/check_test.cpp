/*
 * Checks an installed game tree against its manifest, from single verdicts up to the whole
 * command. The first tests build a tree in a temporary folder, damage it in known ways and compare
 * the report's counts, issue order and download estimate with figures worked out by hand. Others
 * pin down cancelling, the throttled progress events and the exact JSON text. The last group runs
 * start_check through the dispatcher against a local manifest server; there the work ends after
 * the call has returned, so each test waits for the outcome event before it looks at the stored
 * state.
 */
#include "game/files/check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/files/check_report_json.h"
#include "game/files/download.h"
#include "game/game_tree.h"
#include "game/install/channel_jars.h"
#include "game/install/receipt.h"
#include "game/repair/repair_event.h"
#include "game/repair/repair_state.h"
#include "support/command_fixture.h"
#include "support/polling.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::CountingHasher;
using test::TempDir;
using test::write_file;

// Wraps the files in a manifest as if it had been fetched, so check_files can be tested without a
// manifest server. The digest is a filler of 64 letters and doesn't belong to these contents.
FetchedManifest fetched_of(std::vector<ManifestFile> files) {
  FetchedManifest fetched;
  fetched.manifest.version = "1.4";
  fetched.manifest.channel = std::string(kStableRuntimeChannel);
  fetched.manifest.files = std::move(files);
  fetched.manifest.baseUrl = "http://127.0.0.1:1/base/";
  fetched.manifestSha256 = std::string(64, 'a');
  fetched.source = "127.0.0.1";
  return fetched;
}

// Flattens each issue to "path state", so one comparison covers path, verdict and order.
std::vector<std::string> issue_words(const CheckReport& report) {
  std::vector<std::string> words;
  for (const auto& issue : report.issues) words.push_back(issue.path + " " + std::string(file_state_word(issue.state)));
  return words;
}

// 300 files; then 3 damaged, 2 deleted, 1 replaced by a link. Returns the
// issues expected, in manifest order.
std::vector<std::string> damage_tree(const fs::path& root, const std::vector<ManifestFile>& files) {
  // With the size unchanged, only hashing can find this damage; the next two files can be told by
  // their length alone.
  write_file(root / files[10].path, std::string(files[10].size, '#'));  // same size
  write_file(root / files[150].path, "short");
  write_file(root / files[299].path, std::string(files[299].size + 1, '#'));
  fs::remove(root / files[20].path);
  fs::remove(root / files[200].path);
  // The link's target holds the right bytes, so a check that followed the link would pass the
  // file. It must be reported as redirected all the same.
  write_file(root / "elsewhere.bin", test::read_file(root / files[100].path));
  fs::remove(root / files[100].path);
  fs::create_symlink(root / "elsewhere.bin", root / files[100].path);
  // Sorted by index (10, 20, 100, 150, 200, 299), not in the order the damage was done.
  return {files[10].path + " content_mismatch",  files[20].path + " missing",  files[100].path + " redirected",
          files[150].path + " content_mismatch", files[200].path + " missing", files[299].path + " content_mismatch"};
}

TEST(CheckFilesTest, DamagedTreeGivesExactCountsInManifestOrder) {
  TempDir dir;
  const auto files = test::write_game_tree(dir.path(), 300);
  const auto expected = damage_tree(dir.path(), files);
  // A partial download beside a deleted file counts as already downloaded.
  write_file(partial_download_path(dir.path() / files[20].path, files[20].sha256), std::string(10, 'p'));

  // The progress callback may come from several workers at once, hence the lock.
  std::mutex mutex;
  std::uint64_t last_done = 0;
  int calls = 0;
  CountingHasher hasher;
  const auto report = check_files(
      dir.path(), fetched_of(files),
      [&](std::uint64_t done, std::uint64_t total, std::string_view) {
        const std::scoped_lock lock(mutex);
        EXPECT_EQ(total, 300u);
        // Calls can arrive out of order, for example 300 before 299, so the highest value is kept
        // rather than the latest.
        last_done = std::max(last_done, done);
        ++calls;
      },
      core::make_cancel_flag(), hasher);
  ASSERT_TRUE(report.has_value()) << game_error_text(report.error());
  // Six of 300 files are damaged, which leaves 294 ok: 2 missing, 3 mismatched, and the link as
  // the 1 uncheckable.
  EXPECT_EQ(std::tie(report->total, report->ok, report->missing, report->mismatched, report->uncheckable),
            std::make_tuple(300u, 294u, 2u, 3u, 1u));
  EXPECT_EQ(issue_words(*report), expected);
  // The link is an issue but not a download: 6 issues, 5 files to fetch.
  EXPECT_EQ(report->downloadFiles, 5u);
  std::uint64_t bytes = 0;
  for (const int i : {10, 20, 150, 200, 299}) bytes += files[static_cast<std::size_t>(i)].size;
  // The 10 bytes of the partial download for file 20 are taken off the estimate.
  EXPECT_EQ(report->downloadBytes, bytes - 10);
  EXPECT_FALSE(report->fullPackage.has_value());
  EXPECT_EQ(calls, 300);
  EXPECT_EQ(last_done, 300u);
  // Files of the wrong length, missing files and the link are never read.
  EXPECT_EQ(hasher.reads().size(), 295u);
  // Of 300 files, 2 are missing, 1 is a link and 2 have the wrong length, which leaves 295 reads.
  // File 10 is among them, as its size is right.
  EXPECT_FALSE(hasher.reads().contains((dir.path() / files[150].path).string()));
  EXPECT_EQ(report->receipt, (CheckReceipt{"none", std::nullopt, std::nullopt}));
  EXPECT_FALSE(report->changesVersion);
  EXPECT_EQ(report->platform, "linux-x64");
}

// A bad entry becomes an issue of its own and doesn't fail the check: the folder in place of file
// 1 is not_a_file, and the path that leaves the game folder is unreadable. File 0 is missing from
// the issues because digests are compared without regard to case.
TEST(CheckFilesTest, UpperCaseDigestsMatchAndFoldersAreNotFiles) {
  TempDir dir;
  auto files = test::write_game_tree(dir.path(), 4);
  for (char& c : files[0].sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::remove(dir.path() / files[1].path);
  fs::create_directories(dir.path() / files[1].path);
  files[2].path = "../outside.bin";
  const auto report = check_files(dir.path(), fetched_of(files), {}, core::make_cancel_flag());
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(issue_words(*report),
            (std::vector<std::string>{files[1].path + " not_a_file", "../outside.bin unreadable"}));
}

// Ten files of 100 bytes, some missing, and a package: when is the package chosen?
TEST(CheckFilesTest, PackageIsChosenWhenHalfIsMissingAndItIsCheaper) {
  struct Case {
    const char* name;
    int missing;
    std::uint64_t package_size;
    std::uint64_t package_partial;  // 0: none
    bool link;                      // one more file is a link (uncheckable)
    std::optional<std::uint64_t> expected_package_bytes;
    std::uint64_t expected_bytes;
  };
  const Case cases[] = {
      {"cheaper", 6, 500, 0, false, 500, 500},
      {"with a package partial", 6, 500, 450, false, 500, 50},
      {"dearer", 6, 700, 0, false, std::nullopt, 600},
      {"fewer than half", 4, 1, 0, false, std::nullopt, 400},
      {"uncheckable file", 6, 1, 0, true, std::nullopt, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<ManifestFile> files;
    for (int i = 0; i < 10; ++i) {
      const std::string path = "minecraft/f" + std::to_string(i);
      const std::string content(100, static_cast<char>('a' + i));
      if (i >= c.missing) write_file(dir.path() / path, content);
      files.push_back({path, "f" + std::to_string(i), core::sha256_hex(content), 100, {}, false});
    }
    if (c.link) {
      // File 9 was written above, since no case has more than 6 missing; it has to go before a
      // link can take its name.
      fs::remove(dir.path() / files[9].path);
      fs::create_symlink("/dev/null", dir.path() / files[9].path);
    }
    auto fetched = fetched_of(files);
    // Upper case on purpose: the report must give the digest back as the manifest wrote it.
    const std::string package_sha(64, 'C');
    fetched.manifest.bootstrap = Bootstrap{"/pkg.zip", package_sha, c.package_size};
    if (c.package_partial > 0) {
      const auto zip = package_zip_path(dir.path(), package_sha);
      write_file(partial_download_path(zip, package_sha), std::string(c.package_partial, 'z'));
    }
    const auto report = check_files(dir.path(), fetched, {}, core::make_cancel_flag());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->downloadBytes, c.expected_bytes);
    // ASSERT ends the test here if only one side has a package, so the comparison below has a
    // value on both sides.
    ASSERT_EQ(report->fullPackage.has_value(), c.expected_package_bytes.has_value());
    if (report->fullPackage) {
      // The base ends in a slash and the package url starts with one. They join with a single
      // slash, and the base folder stays in the path.
      EXPECT_EQ(*report->fullPackage,
                (PackageEstimate{"http://127.0.0.1:1/base/pkg.zip", package_sha, c.package_size}));
    }
  }
}

TEST(CheckFilesTest, PackageThatIsThereCostsNothingAndARelativeUrlNeedsABase) {
  TempDir dir;
  const auto files = test::write_game_tree(dir.path(), 2);
  for (const auto& f : files) fs::remove(dir.path() / f.path);
  auto fetched = fetched_of(files);
  fetched.manifest.bootstrap = Bootstrap{"pkg.zip", std::string(64, 'b'), 5};
  // The five bytes have the size the manifest states but not its digest, and the package still
  // counts as present: the check doesn't hash it.
  write_file(package_zip_path(dir.path(), fetched.manifest.bootstrap->sha256), "12345");
  const auto report = check_files(dir.path(), fetched, {}, core::make_cancel_flag());
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->downloadBytes, 0u);
  EXPECT_TRUE(report->fullPackage.has_value());

  // A blank base counts as no base. The package url can't be resolved then, and the whole check
  // fails instead of returning a report without a package.
  fetched.manifest.baseUrl = " ";
  const auto failed = check_files(dir.path(), fetched, {}, core::make_cancel_flag());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            GameError::text(GameErrorKind::ManifestInvalid, "Relative file url requires manifest baseUrl: pkg.zip"));
}

// The two parts of the report answer different questions: the jar isn't in its place, so it is an
// issue, but its bytes lie in the channel jar cache, so nothing has to be fetched.
TEST(CheckFilesTest, CachedChannelJarIsListedButNotDownloaded) {
  TempDir dir;
  const std::string content = "jar bytes";
  const ManifestFile jar{"minecraft/client.jar", "client.jar", core::sha256_hex(content), content.size(), {}, false};
  write_file(channel_jar_path(dir.path(), jar.sha256), content);
  const auto report = check_files(dir.path(), fetched_of({jar}), {}, core::make_cancel_flag());
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(issue_words(*report), (std::vector<std::string>{"minecraft/client.jar missing"}));
  EXPECT_EQ(report->downloadFiles, 0u);
  EXPECT_EQ(report->downloadBytes, 0u);
}

// A receipt that doesn't parse, or whose file list is empty, is invalid and gives no version to
// compare, so changesVersion stays false. With a valid receipt any difference counts, including a
// version on one side only: "1.4" against none is a change, none against none is not.
TEST(CheckFilesTest, ReceiptAndVersionChange) {
  struct Case {
    std::optional<std::string> receipt;  // the installed manifest's text, if any
    std::optional<std::string> manifest_version;
    CheckReceipt expected;
    bool changes;
  };
  const std::string file = R"({"path":"minecraft/a","url":"a","sha256":")" + std::string(64, 'a') + R"(","size":1})";
  const Case cases[] = {
      {std::nullopt, "1.4", {"none", std::nullopt, std::nullopt}, false},
      {R"({"version":"1.3","files":[]})", "1.4", {"invalid", std::nullopt, std::nullopt}, false},
      {"not json", "1.4", {"invalid", std::nullopt, std::nullopt}, false},
      {R"({"version":"1.3","channel":"stable-runtime","files":[)" + file + "]}",
       "1.4",
       {"present", "1.3", "stable-runtime"},
       true},
      {R"({"version":"1.4","files":[)" + file + "]}", "1.4", {"present", "1.4", std::nullopt}, false},
      {R"({"version":"1.4","files":[)" + file + "]}", std::nullopt, {"present", "1.4", std::nullopt}, true},
      {R"({"files":[)" + file + "]}", std::nullopt, {"present", std::nullopt, std::nullopt}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.receipt.value_or("no receipt"));
    TempDir dir;
    if (c.receipt) write_file(installed_manifest_path(dir.path()), *c.receipt);
    // The manifest lists no files, so the outcome depends on the receipt and the version alone.
    auto fetched = fetched_of({});
    fetched.manifest.version = c.manifest_version;
    const auto report = check_files(dir.path(), fetched, {}, core::make_cancel_flag());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->receipt, c.expected);
    EXPECT_EQ(report->changesVersion, c.changes);
  }
}

// The flag goes up while the only file is being hashed, and the hash itself still succeeds.
// Progress therefore reaches 1 of 1, yet the result must be Cancelled: the flag has to be looked
// at again after the last file.
TEST(CheckFilesTest, CancelDuringTheLastFileCancelsAlthoughEveryFileWasDone) {
  class CancellingHasher final : public FileHasher {
   public:
    CancellingHasher(core::CancelFlag flag, std::string last) : flag_(std::move(flag)), last_(std::move(last)) {}
    std::expected<std::string, std::error_code> sha256(const fs::path& path) const override {
      // sha256 is const, but the flag is shared with the test, so setting it here is seen by the
      // running check.
      if (path.filename() == last_) flag_->store(true);
      return system_file_hasher().sha256(path);
    }

   private:
    core::CancelFlag flag_;
    std::string last_;
  };
  TempDir dir;
  const auto files = test::write_game_tree(dir.path(), 1);
  auto flag = core::make_cancel_flag();
  std::uint64_t done = 0;
  const auto report = check_files(
      dir.path(), fetched_of(files), [&](std::uint64_t d, std::uint64_t, std::string_view) { done = d; }, flag,
      CancellingHasher(flag, fs::path(files[0].path).filename()));
  EXPECT_EQ(done, 1u);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().kind, GameErrorKind::Cancelled);
}

// The results must line up with the input by index, whatever order the workers finish in.
TEST(CheckWithStampsTest, VerdictsComeInManifestOrderAndCancelStopsBeforeAnyFile) {
  std::vector<ManifestFile> files;
  for (int i = 0; i < 200; ++i) files.push_back({"minecraft/" + std::to_string(i), "u", "s", 1, {}, false});
  // "minecraft/" has 10 characters, so substr(10) is the file's number: "minecraft/14" gives 14
  // and false, "minecraft/15" gives 15 and true. As the path is part of each result, two swapped
  // entries would show.
  const auto verdict = [](const ManifestFile& f) { return std::pair{f.path, std::stoi(f.path.substr(10)) % 7 != 0}; };
  const auto results = check_with_stamps(files, verdict, {}, core::make_cancel_flag());
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ((*results)[i], verdict(files[i]));

  auto cancelled = core::make_cancel_flag();
  cancelled->store(true);
  // Atomic because the verdict may be called from several workers.
  std::atomic<int> calls{0};
  const auto none = check_with_stamps(
      files,
      [&](const ManifestFile& f) {
        ++calls;
        return std::pair{f.path, true};
      },
      {}, cancelled);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(calls.load(), 0);
  EXPECT_LE(check_worker_count(), 6u);
  EXPECT_GE(check_worker_count(), 1u);
}

TEST(ScanReporterTest, ThrottlesTo60MsButAlwaysSendsTheLastFile) {
  test::RecordingApp app;
  auto now = std::chrono::steady_clock::time_point{};
  // The reporter reads the time through this lambda, so the test moves the clock by setting now
  // and never sleeps. The interval is counted from construction, here time 0.
  ScanReporter reporter(app, [&] { return now; });
  const auto at = [&](int ms) { now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms); };
  at(10), reporter.report(1, 4, "a");  // too soon after the start
  // Exactly 60 ms after the start is enough. This event also restarts the interval, so the next
  // one isn't due before 120.
  at(60), reporter.report(2, 4, "b");
  at(100), reporter.report(3, 4, "c");  // too soon after b
  at(101), reporter.report(4, 4, "d");  // the last file always goes out
  // Only 1 ms later, and sent again: the rule asks whether done equals total, not whether the last
  // file was reported before.
  at(102), reporter.report(4, 4, "d");
  std::vector<std::string> payloads;
  for (const auto& [name, payload] : app.sink.events()) {
    EXPECT_EQ(name, "repair-event");
    payloads.push_back(payload);
  }
  EXPECT_EQ(payloads, (std::vector<std::string>{R"({"type":"scanning","done":2,"total":4,"path":"b"})",
                                                R"({"type":"scanning","done":4,"total":4,"path":"d"})",
                                                R"({"type":"scanning","done":4,"total":4,"path":"d"})"}));
  using State = core::TaskbarProgress::State;
  // The taskbar follows the events sent, not each call: 2 of 4 gives 50 percent, and the dropped
  // reports for a and c leave no entry.
  EXPECT_EQ(app.taskbar,
            (std::vector<core::TaskbarProgress>{{State::Normal, 50}, {State::Normal, 100}, {State::Normal, 100}}));
  // With a total of 0 there is no percentage to work out, so the taskbar shows an indeterminate
  // state.
  reporter.report(0, 0, "");
  EXPECT_EQ(app.taskbar.back(), (core::TaskbarProgress{State::Indeterminate, 0}));
}

// Compares whole strings, so a renamed key, a changed order or a null left out fails the test.
TEST(CheckReportJsonTest, KeysInOrderNullsAndChannelKey) {
  CheckReport report;
  // The channel key and the game folder are set here but don't appear in the text below: they stay
  // inside the program.
  report.channelKey = "stable";
  report.gameFolder = "/g";
  report.platform = "linux-x64";
  report.source = "h";
  report.manifestSha256 = "m";
  report.checkedAt = 9;
  report.total = 1;
  report.missing = 1;
  report.issues = {{"minecraft/a", FileState::Missing, 5}};
  report.downloadFiles = 1;
  report.downloadBytes = 5;
  EXPECT_EQ(check_report_json_text(report),
            R"({"platform":"linux-x64","channel":null,"version":null,"source":"h","manifestSha256":"m","checkedAt":9,)"
            R"("receipt":{"status":"none","version":null,"channel":null},"total":1,"ok":0,"missing":1,"mismatched":0,)"
            R"("uncheckable":0,"issues":[{"path":"minecraft/a","state":"missing","size":5}],"downloadFiles":1,)"
            R"("downloadBytes":5,"fullPackage":null,"changesVersion":false})");
  EXPECT_EQ(repair_event_json(repair_event::CheckCancelled{}), R"({"type":"checkCancelled"})");
  EXPECT_EQ(repair_event_json(repair_event::CheckFailed{FailureKind::ManifestInvalid, "x"}),
            R"({"type":"checkFailed","failure":"manifestInvalid","detail":"x"})");
  EXPECT_EQ(channel_key(std::nullopt), "stable");
  // The id is lowered and loses its dashes, so two spellings of one id give the same key.
  EXPECT_EQ(channel_key("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"), "beta:0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d");
}

// The command through the dispatcher, against a loopback manifest host.
class StartCheckTest : public test::CommandFixture {
 protected:
  // The manifest address comes from server_, so server_ must stay declared before manifest_env_:
  // members are initialised in the order of their declaration.
  StartCheckTest()
      : root_env_("TESK_GAME_ROOT", (dir_ / "game").c_str()),
        manifest_env_("TESK_GAME_MANIFEST_URL", server_.url("/manifest.json").c_str()) {}

  fs::path root() const { return dir_ / "game"; }

  void serve_manifest(const std::vector<ManifestFile>& files) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& f : files)
      list.push_back({{"path", f.path}, {"url", f.url}, {"sha256", f.sha256}, {"size", f.size}});
    // The body is kept because the report's manifestSha256 is later compared with the digest of
    // these exact bytes.
    manifest_body_ = nlohmann::ordered_json{
        {"version", "1.4"},
        {"platform", "linux-x64"},
        {"channel", "stable-runtime"},
        {"files", list}}.dump();
    server_.route("GET", "/manifest.json", test::FakeResponse::text(200, manifest_body_));
  }

  // The events of the check, once its last one has come.
  std::vector<nlohmann::ordered_json> wait_for_outcome() {
    // Each poll rebuilds the list from the sink, and the wait ends when the newest repair event is
    // something other than scanning. After 30 seconds the test is marked as failed and the list
    // comes back empty, so callers must assert its size before they use back().
    std::vector<nlohmann::ordered_json> events;
    const bool ended = test::wait_until(
        [&] {
          events.clear();
          for (const auto& [name, payload] : app_.sink.events())
            if (name == "repair-event") events.push_back(nlohmann::ordered_json::parse(payload));
          return !events.empty() && events.back()["type"] != "scanning";
        },
        std::chrono::seconds(30));
    if (ended) return events;
    ADD_FAILURE() << "no outcome event";
    return {};
  }

  // Reads the flag under the lock of the busy state, as the check changes it from its own thread.
  bool repairing() {
    return core_->busy.with([](core::BusyFlags& b) { return b.repairing; });
  }

  test::LoopbackHttpServer server_;
  test::ScopedEnv root_env_;
  test::ScopedEnv manifest_env_;
  std::string manifest_body_;
};

TEST_F(StartCheckTest, ReportsTheDamagedTreeAndStoresTheReport) {
  const auto files = test::write_game_tree(root(), 300);
  const auto expected = damage_tree(root(), files);
  serve_manifest(files);

  // "null" only means that the check has started; its result comes as an event.
  EXPECT_EQ(call("start_check").body, "null");
  const auto events = wait_for_outcome();
  // How many scanning events there are depends on speed, since they are throttled. Two events are
  // certain: the scan of the last file and the outcome.
  ASSERT_GE(events.size(), 2u);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["type"], "scanning");
    EXPECT_EQ(events[i]["total"], 300);
  }
  EXPECT_EQ(events[events.size() - 2]["done"], 300);  // the last file is always reported
  const auto& result = events.back()["result"];
  ASSERT_EQ(events.back()["type"], "checked");
  EXPECT_EQ(result["total"], 300);
  EXPECT_EQ(result["ok"], 294);
  EXPECT_EQ(result["missing"], 2);
  EXPECT_EQ(result["mismatched"], 3);
  EXPECT_EQ(result["uncheckable"], 1);
  std::vector<std::string> issues;
  for (const auto& issue : result["issues"])
    issues.push_back(issue["path"].get<std::string>() + " " + issue["state"].get<std::string>());
  EXPECT_EQ(issues, expected);
  EXPECT_EQ(result["source"], "127.0.0.1");
  EXPECT_EQ(result["manifestSha256"], core::sha256_hex(manifest_body_));
  EXPECT_EQ(result["version"], "1.4");

  // Looked at straight after the outcome event, so the command must clear the busy flag and store
  // the report before it sends that event.
  EXPECT_FALSE(repairing());
  core_->repair->with([&](RepairState& r) {
    // A failed ASSERT leaves only this lambda, not the test, but that is enough to keep the lines
    // below from using an empty report.
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->channelKey, "stable");
    EXPECT_EQ(r.report->gameFolder, root());
    EXPECT_EQ(check_report_json(*r.report), result);  // also the key order
    EXPECT_FALSE(r.cancel.has_value());
    EXPECT_FALSE(r.check_failure.has_value());
  });
  EXPECT_EQ(app_.taskbar.back(), (core::TaskbarProgress{core::TaskbarProgress::State::None, 0}));
}

TEST_F(StartCheckTest, RefusesWhileBusyAndCancelKeepsALaterJobsFlag) {
  const auto files = test::write_game_tree(root(), 5);
  serve_manifest(files);
  std::promise<void> release;
  auto released = release.get_future().share();
  // Replaces the route from serve_manifest with one that waits for the promise. The check is thus
  // held at its manifest request while the test looks at the busy state and swaps the flag.
  server_.route("GET", "/manifest.json", [&, released](const test::FakeRequest&) {
    released.wait();
    return test::FakeResponse::text(200, manifest_body_);
  });

  core_->busy.with([](core::BusyFlags& b) { b.launching = true; });
  EXPECT_EQ(call("start_check").body, R"({"code":"repair.failure.busy","detail":null})");
  // A refused call must leave nothing behind: once launching is down again, the next call starts
  // normally.
  core_->busy.with([](core::BusyFlags& b) { b.launching = false; });

  EXPECT_EQ(call("start_check").body, "null");
  EXPECT_TRUE(repairing());
  EXPECT_EQ(call("start_check").body, R"({"code":"repair.failure.busy","detail":null})");

  // Cancel the check, and let another job's flag take its place before it ends.
  const auto later_flag = core::make_cancel_flag();
  core_->repair->with([&](RepairState& r) {
    ASSERT_TRUE(r.cancel.has_value());
    (*r.cancel)->store(true);
    // The running check still holds its own flag, now set, while the state already shows the later
    // job's.
    r.cancel = later_flag;
  });
  release.set_value();

  const auto events = wait_for_outcome();
  ASSERT_EQ(events.size(), 1u);  // no scanning: the cancel came before the first file
  EXPECT_EQ(events.back().dump(), R"({"type":"checkCancelled"})");
  EXPECT_FALSE(repairing());
  core_->repair->with([&](RepairState& r) {
    EXPECT_FALSE(r.report);
    EXPECT_FALSE(r.check_failure.has_value());
    ASSERT_TRUE(r.cancel.has_value());
    // When it ends, a check may only remove its own flag. If it cleared whatever it found, the
    // later job could no longer be cancelled.
    EXPECT_EQ(*r.cancel, later_flag);
  });
}

// A manifest that can't be fetched ends the check before any file is scanned, so the failure is
// the only event. The event gives the bare kind, while the stored error carries it as a code with
// "repair.failure." in front; the detail is the same in both.
TEST_F(StartCheckTest, ManifestFailureIsReportedAndStored) {
  server_.route("GET", "/manifest.json", test::FakeResponse::text(404, "gone"));
  EXPECT_EQ(call("start_check").body, "null");
  const auto events = wait_for_outcome();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back()["type"], "checkFailed");
  EXPECT_EQ(events.back()["failure"], "manifestUnavailable");
  EXPECT_EQ(events.back()["detail"], "Game manifest failed: HTTP 404");
  core_->repair->with([&](RepairState& r) {
    EXPECT_EQ(r.check_failure,
              core::error_text("repair.failure.manifestUnavailable", "Game manifest failed: HTTP 404"));
    // A failed check cleans up as a finished one does: its flag is removed and the busy flag goes
    // down, so a new check can start.
    EXPECT_FALSE(r.cancel.has_value());
  });
  EXPECT_EQ(app_.taskbar.back(), (core::TaskbarProgress{core::TaskbarProgress::State::Error, 0}));
  EXPECT_FALSE(repairing());
}

}  // namespace
}  // namespace tesk::game
