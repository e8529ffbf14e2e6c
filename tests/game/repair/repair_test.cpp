// The repair against a file host on loopback, driven through the commands:
// check, damage, repair; a plan that no longer holds; the game running from
// the folder's runtime; files the host refuses or cannot send; and the
// plain-text summary with its masks.

#include "game/repair/repair.h"
#include "build_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/events.h"
#include "fakes/loopback_http_server.h"
#include "game/folder/directory.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"
#include "game/repair/repair_state.h"
#include "platform/process.h"
#include "platform/process_images.h"
#include "support/command_fixture.h"
#include "support/game_folder.h"
#include "support/polling.h"
#include "support/zip_maker.h"

namespace tesk::game {
namespace {

// Held as a std::string so that the expected report lines can be joined with + around string
// literals.
const std::string kVersion(build_settings::kVersion);

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

// How the host answers one file.
enum class Answer { Serve, Refuse, Drop };

// files_ is the single source for a test: install_all() writes it to disk, manifest() hashes it,
// and the host serves it. A test makes damage by changing the disk after install_all(), or changes
// what the host publishes by editing files_, version_, claimed_sizes_ or extract_to_. Commands go
// through call(), and their outcome is read back from the repair events in app_.sink.
class RepairTest : public test::CommandFixture {
 protected:
  // The environment guards take their values from dir_ of the base and from host_, so host_ must
  // stay declared before them: members are built in declaration order, and the manifest address
  // needs a host that already exists.
  RepairTest()
      : root_env_("TESK_GAME_ROOT", (dir_ / "game").c_str()),
        manifest_env_("TESK_GAME_MANIFEST_URL", host_.url("/manifest.json").c_str()) {}

  // Even numbers become minecraft/part0, part2 and part4, odd ones libraries/lib1, lib3 and lib5.
  // The lengths differ on purpose of the size checks: 18 bytes of text plus 1000 for each step, so
  // part0 has 18 bytes and lib5 has 5018.
  void SetUp() override {
    CommandFixture::SetUp();
    for (int i = 0; i < 6; ++i)
      add_file((i % 2 == 0 ? "minecraft/part" : "libraries/lib") + std::to_string(i) + ".jar",
               "contents of file " + std::to_string(i) + std::string(static_cast<std::size_t>(1000 * i), 'x'));
    // The manifest is built again at each request, not once here. A test that changes version_
    // between the check and the repair therefore has the repair fetch a different manifest.
    host_.route("GET", "/manifest.json", [this](const FakeRequest&) {
      return FakeResponse::text(200, serialize_installed_manifest(manifest()));
    });
    // Plain services for the tests that need nothing special. A test with its own free_space calls
    // use_services() again before its first command.
    use_services(RepairServices{});
  }

  // The repair commands with these services, pointed at the host and never sleeping.
  void use_services(RepairServices services) {
    // Set on whatever services the caller passes, so a test fills in just the part it cares about
    // and still talks to the loopback host.
    services.job.endpoints.stable_manifest_url = host_.url("/manifest.json");
    services.downloads.wait = [](std::chrono::milliseconds) {};
    // The services are moved into a shared const object, so settings must be complete before this
    // call; later changes to the caller's copy reach no command.
    register_repair_commands(*dispatcher_, std::make_shared<const RepairServices>(std::move(services)));
  }

  // The same folder that TESK_GAME_ROOT names. Things placed directly in dir_, such as archives or
  // signal files, lie beside the game folder and outside what the manifest covers.
  fs::path root() const { return dir_ / "game"; }

  // A file of the manifest, served by the host.
  void add_file(const std::string& path, const std::string& bytes) {
    // Also puts the file into later manifests. It writes nothing to disk, so a file added after
    // install_all() is missing from the folder until the repair brings it.
    files_[path] = bytes;
    // Path and bytes are captured by value, but the answer is looked up when the request arrives.
    // answer() can thus be called after the check and still decide how the repair's download goes.
    host_.route("GET", "/files/" + path, [this, path, bytes](const FakeRequest&) {
      const Answer answer = answer_for(path);
      if (answer == Answer::Refuse) return FakeResponse::text(404, "gone");
      FakeResponse response = FakeResponse::text(200, bytes);
      // The status stays 200 and the connection is broken off instead, so the client meets a
      // transport failure. That has to differ from the 404 above, because a refusal concerns one
      // file while a lost connection stops the repair.
      if (answer == Answer::Drop) {
        response.cut_after = 0;
        response.close = true;
      }
      return response;
    });
  }

  // Entries come out in path order because files_ is a sorted map, which makes two calls with
  // unchanged fields compare equal to each other and to the receipt read back. The digest is taken
  // from the real bytes even where claimed_sizes_ replaces the size, and a file without an entry
  // in extract_to_ is a plain file with nothing to unpack.
  Manifest manifest() const {
    Manifest manifest;
    manifest.version = version_;
    manifest.platform = "linux-x64";
    manifest.channel = "stable-runtime";
    manifest.baseUrl = host_.url("/files");
    for (const auto& [path, bytes] : files_) {
      const auto size = claimed_sizes_.find(path);
      const auto extract_to = extract_to_.find(path);
      manifest.files.push_back(
          {path, path, core::sha256_hex(bytes), size == claimed_sizes_.end() ? bytes.size() : size->second,
           extract_to == extract_to_.end() ? std::nullopt : std::optional(extract_to->second), false});
    }
    return manifest;
  }

  // Writes the files but no receipt, so a folder set up this way is complete and still counts as
  // having no installed manifest until a repair succeeds.
  void install_all() {
    for (const auto& [path, bytes] : files_) test::write_file(root() / path, bytes);
  }

  // A path nobody has set is served normally. The lock is needed because the host's handlers call
  // this while the test itself may be calling answer().
  Answer answer_for(const std::string& path) {
    const std::scoped_lock lock(mutex_);
    const auto found = answers_.find(path);
    return found == answers_.end() ? Answer::Serve : found->second;
  }
  // Holds from the next request for the path until it is set again; a response already being built
  // keeps the earlier answer.
  void answer(const std::string& path, Answer how) {
    const std::scoped_lock lock(mutex_);
    answers_[path] = how;
  }

  // A snapshot of the repair events since the test began, in the order they were sent. Events of
  // earlier commands are still in it, so callers that want the latest run have to skip the old
  // ones.
  std::vector<json> repair_events() const {
    std::vector<json> events;
    for (const auto& [name, payload] : app_.sink.events())
      if (name == core::event_names::kRepair) events.push_back(json::parse(payload));
    return events;
  }

  // The comparison adds 1 for a match and 0 otherwise.
  std::size_t count(std::string_view type) const {
    std::size_t n = 0;
    for (const auto& event : repair_events()) n += event["type"] == type;
    return n;
  }

  // Calls the command and answers the first event of this type that follows.
  json call_and_wait(const std::string& command, std::string_view type) {
    // Counted before the command goes out. Taken afterwards, a quick command could already have
    // sent its event, and the wait below would then run to its limit.
    const std::size_t before = count(type);
    // The body "null" means the command was accepted. The work goes on after the call returns, and
    // its result arrives as an event.
    EXPECT_EQ(call(command).body, "null");
    EXPECT_TRUE(test::wait_until([&] { return count(type) > before; }, 60s)) << "no " << type << " event";
    // Passes over the matches that were there before. With one earlier "finished" event, skip
    // starts at 1: the first match lowers it to 0 and the second is returned. Events of another
    // type leave skip alone, since the type is compared first.
    std::size_t skip = before;
    for (const auto& event : repair_events())
      if (event["type"] == type && skip-- == 0) return event;
    // Reached when the wait timed out; the expectation above has already failed the test by then.
    return json();
  }

  // Leaves its report stored as the plan that start_repair works from.
  json check() { return call_and_wait("start_check", "checked")["result"]; }
  // "finished" is sent for failed, partial and planChanged outcomes as well as for success, so
  // this returns a result for each of them. A repair refused at the start answers through the
  // command instead; tests of that use call().
  json repair() { return call_and_wait("start_repair", "finished")["result"]; }

  test::LoopbackHttpServer host_;
  test::ScopedEnv root_env_;
  test::ScopedEnv manifest_env_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::uint64_t> claimed_sizes_;  // instead of the bytes' own size
  // Manifest path of an archive to the folder, relative to the game root, where its entries are
  // unpacked.
  std::map<std::string, std::string> extract_to_;
  std::string version_ = "1.0.0";
  // Guards answers_ alone. The other maps and version_ are changed between commands, not during
  // one.
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
};

// One damaged and one missing file give a repaired count of 2, and the untouched four are not
// counted as skipped.
TEST_F(RepairTest, RepairsTheDamagedFilesAndWritesTheReceipt) {
  install_all();
  test::write_file(root() / "minecraft/part0.jar", "broken");
  fs::remove(root() / "libraries/lib1.jar");
  const json plan = check();
  ASSERT_EQ(plan["missing"], 1);
  ASSERT_EQ(plan["mismatched"], 1);

  const json result = repair();
  EXPECT_EQ(result["outcome"], "success") << result.dump();
  EXPECT_EQ(result["failure"], nullptr);
  EXPECT_EQ(result["failures"], json::array());
  EXPECT_EQ(result["repaired"], 2);
  EXPECT_EQ(result["skipped"], 0);
  EXPECT_EQ(result["notAttempted"], 0);
  EXPECT_EQ(result["receiptWritten"], true);
  EXPECT_EQ(result["receiptDeferred"], false);
  EXPECT_EQ(result["latest"]["issues"], json::array());
  EXPECT_GT(result["availableBytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(result["requiredBytes"], plan["downloadBytes"]);
  EXPECT_EQ(test::read_file(root() / "minecraft/part0.jar"), files_["minecraft/part0.jar"]);
  EXPECT_EQ(test::read_file(root() / "libraries/lib1.jar"), files_["libraries/lib1.jar"]);
  // The receipt is the whole manifest, written once the folder matches it.
  EXPECT_EQ(read_installed_manifest(root()), manifest());

  // The stages in order, each starting once, and the flags and the stored state afterwards.
  std::vector<std::string> stages;
  // Runs of the same stage are folded into one entry. A stage that came back after another had
  // begun would be listed twice and break the comparison.
  for (const auto& event : repair_events()) {
    if (event["type"] != "progress") continue;
    const std::string stage = event["progress"]["stage"];
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"preparing", "rechecking", "repairing", "verifying"}));
  EXPECT_FALSE(core_->busy.with([](const core::BusyFlags& flags) { return flags.repairing; }));
  // An ASSERT in here leaves just the lambda, so the lines after with() still run if one fails.
  core_->repair->with([](const RepairState& state) {
    EXPECT_FALSE(state.cancel.has_value());
    ASSERT_TRUE(state.report);
    EXPECT_TRUE(state.report->issues.empty());  // the verification is the new plan
    ASSERT_TRUE(state.result);
    EXPECT_EQ(state.result->outcome, RepairOutcome::Success);
  });
  // A successful repair clears the taskbar, where a failed one leaves it in the Error state.
  EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::None);

  // A second repair of the now clean folder has nothing to do and still succeeds.
  const json again = repair();
  EXPECT_EQ(again["outcome"], "success");
  EXPECT_EQ(again["repaired"], 0);
}

// These refusals are the command's direct answer, and each names its own reason. The busy flags
// are set by hand, so no game process is needed; a running game and a folder move give different
// codes. Cancelling with no repair under way is accepted quietly.
TEST_F(RepairTest, RefusesWithoutAPlanOrWhileTheGameRuns) {
  EXPECT_EQ(call("start_repair").body, R"({"code":"repair.noPlan","detail":null})");
  install_all();
  // Even a clean folder yields a plan, so the refusals that follow come from the flags and not
  // from a missing plan.
  check();
  core_->busy.with([](core::BusyFlags& flags) { flags.running = true; });
  EXPECT_EQ(call("start_repair").body, R"({"code":"repair.failure.gameRunning","detail":null})");
  core_->busy.with([](core::BusyFlags& flags) {
    flags.running = false;
    flags.moving = true;
  });
  EXPECT_EQ(call("start_repair").body, R"({"code":"repair.failure.busy","detail":null})");
  core_->busy.with([](core::BusyFlags& flags) { flags.moving = false; });
  EXPECT_EQ(call("cancel_repair").body, "null");
}

// Three files take three courses: part2 stays broken, lib3 is put right and lib5 goes missing. It
// is lib5 that changes the plan, since a file fixed in the meantime is no reason to stop.
TEST_F(RepairTest, AFileBrokenAfterTheCheckChangesThePlan) {
  install_all();
  test::write_file(root() / "minecraft/part2.jar", "broken");
  fs::remove(root() / "libraries/lib3.jar");
  check();
  fs::remove(root() / "libraries/lib5.jar");                                      // newly missing
  test::write_file(root() / "libraries/lib3.jar", files_["libraries/lib3.jar"]);  // fixed meanwhile

  const json result = repair();
  EXPECT_EQ(result["outcome"], "planChanged");
  EXPECT_EQ(result["planChange"], "files");
  EXPECT_EQ(result["failure"], nullptr);
  std::set<std::string> latest;
  for (const auto& issue : result["latest"]["issues"]) latest.insert(issue["path"]);
  EXPECT_EQ(latest, (std::set<std::string>{"minecraft/part2.jar", "libraries/lib5.jar"}));
  EXPECT_EQ(test::read_file(root() / "minecraft/part2.jar"), "broken");  // nothing replaced
  // The recheck comes before the downloads, so a changed plan costs the host no file request.
  EXPECT_EQ(host_.request_count("/files/minecraft/part2.jar"), 0u);

  // The new report is the plan now: the next repair works from it.
  const json next = repair();
  EXPECT_EQ(next["outcome"], "success") << next.dump();
  EXPECT_EQ(next["repaired"], 2);
}

// The files are just as the check left them, and the version alone differs. Here latest is null,
// where a change in the files brings a new report with it.
TEST_F(RepairTest, ANewManifestChangesThePlan) {
  install_all();
  fs::remove(root() / "minecraft/part0.jar");
  check();
  version_ = "1.0.1";
  const json result = repair();
  EXPECT_EQ(result["outcome"], "planChanged");
  EXPECT_EQ(result["planChange"], "manifest");
  EXPECT_EQ(result["latest"], nullptr);
  EXPECT_FALSE(fs::exists(root() / "minecraft/part0.jar"));
}

// The busy flags are untouched, so the command is accepted and the repair itself has to find the
// process by the program it runs. The refusal therefore comes as a failed result and not as a
// command error.
TEST_F(RepairTest, TheGameRunningFromTheFoldersRuntimeStopsTheRepair) {
  install_all();
  test::lay_out_game_folder(root());
  fs::remove(root() / "minecraft/part0.jar");
  check();

  // Two signal files steer the process: it creates the first once it is up and ends when the
  // second appears.
  const fs::path started = dir_.path() / "started";
  const fs::path release = dir_.path() / "release";
  auto game = platform::spawn_process(
      {root() / "java" / "bin" / "java",
       test::test_game_arguments({"pid:" + started.string(), "wait-for:" + release.string()}), root()});
  ASSERT_TRUE(game) << game.error().message();
  // Without this wait the repair could look for the game before it has started, and pass.
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(started); }, 60s));

  const json result = repair();
  EXPECT_EQ(result["outcome"], "failed");
  EXPECT_EQ(result["failure"], "gameRunning");
  EXPECT_EQ(result["failures"], json::array());
  EXPECT_FALSE(fs::exists(root() / "minecraft/part0.jar"));
  EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::Error);

  test::write_file(release, "");
  // The process must be gone, not just told to stop, or the next repair could still see it.
  ASSERT_TRUE(game->wait());

  // A Java elsewhere is no game of this folder.
  const json after = repair();
  EXPECT_EQ(after["outcome"], "success") << after.dump();
}

// All six files are wrong and one is refused: 5 repaired, 1 failed and 0 not attempted add up to
// 6. A single failure is enough to hold back the receipt, and the refused file keeps its old
// contents.
TEST_F(RepairTest, OneRefusedFileLeavesThePartialRepairOfTheOthers) {
  for (const auto& [path, bytes] : files_) test::write_file(root() / path, "old");
  check();
  answer("libraries/lib3.jar", Answer::Refuse);

  const json result = repair();
  EXPECT_EQ(result["outcome"], "partial") << result.dump();
  EXPECT_EQ(result["failure"], "network");
  ASSERT_EQ(result["failures"].size(), 1u);
  EXPECT_EQ(result["failures"][0]["path"], "libraries/lib3.jar");
  EXPECT_EQ(result["failures"][0]["failure"], "network");
  EXPECT_EQ(result["repaired"], 5);
  EXPECT_EQ(result["notAttempted"], 0);
  EXPECT_EQ(result["receiptWritten"], false);
  EXPECT_EQ(result["latest"]["issues"].size(), 1u);
  EXPECT_FALSE(fs::exists(installed_manifest_path(root())));
  EXPECT_EQ(test::read_file(root() / "libraries/lib3.jar"), "old");
}

// The 30 extra files and the fixture's six make 36, far more than can be under way at once.
TEST_F(RepairTest, AConnectionFailureStopsTheFilesNotYetStarted) {
  // More files than workers, all of them cut off by the host.
  for (int i = 0; i < 30; ++i) {
    const std::string path = "libraries/more" + std::to_string(i) + ".jar";
    files_[path] = "more " + std::to_string(i);
    host_.route("GET", "/files/" + path, [this, path](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(200, files_.at(path));
      if (answer_for(path) == Answer::Drop) {
        response.cut_after = 0;
        response.close = true;
      }
      return response;
    });
  }
  for (const auto& [path, bytes] : files_) test::write_file(root() / path, "old");
  check();
  // Set after the check and for the first six files too, so no download can succeed and turn the
  // outcome into a partial one.
  for (const auto& [path, bytes] : files_) answer(path, Answer::Drop);

  const json result = repair();
  EXPECT_EQ(result["outcome"], "failed") << result.dump();
  EXPECT_EQ(result["failure"], "network");
  EXPECT_EQ(result["repaired"], 0);
  // How many files were under way when the first failure came depends on timing, so a range is
  // tested. The sum is exact: with 8 tried, 28 must be reported as not attempted.
  const std::size_t tried = result["failures"].size();
  EXPECT_GE(tried, 1u);
  EXPECT_LE(tried, 8u);  // only the workers' first files
  EXPECT_EQ(result["notAttempted"].get<std::size_t>() + tried, files_.size());
}

TEST_F(RepairTest, TooLittleFreeSpaceDownloadsNothing) {
  RepairServices services;
  services.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(3); };
  use_services(std::move(services));
  install_all();
  fs::remove(root() / "libraries/lib5.jar");
  const json plan = check();

  const json result = repair();
  EXPECT_EQ(result["outcome"], "failed");
  EXPECT_EQ(result["failure"], "diskFull");
  EXPECT_EQ(result["requiredBytes"], plan["downloadBytes"]);
  EXPECT_EQ(result["availableBytes"], 3);
  EXPECT_EQ(host_.request_count("/files/libraries/lib5.jar"), 0u);
}

// Two files the manifest claims are 2^63 bytes each: their sum must not wrap
// to 0 and pass the free-space test.
TEST_F(RepairTest, SizesThatWouldWrapStillFailTheFreeSpaceTest) {
  // The 2^40 free bytes are ample for the real files, so just the claimed sizes can fail the test.
  // 2^63 + 2^63 is 2^64, one more than the type holds, and the sum has to stay at the largest
  // value.
  RepairServices services;
  services.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(std::uint64_t{1} << 40); };
  use_services(std::move(services));
  install_all();
  for (const char* path : {"libraries/lib1.jar", "libraries/lib3.jar"}) {
    claimed_sizes_[path] = std::uint64_t{1} << 63;
    // Removing them makes the check count their claimed sizes as bytes to download.
    fs::remove(root() / path);
  }
  const json plan = check();
  EXPECT_EQ(plan["downloadBytes"], std::numeric_limits<std::uint64_t>::max());

  const json result = repair();
  EXPECT_EQ(result["outcome"], "failed") << result.dump();
  EXPECT_EQ(result["failure"], "diskFull");
  EXPECT_EQ(result["requiredBytes"], std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(host_.request_count("/files/libraries/lib1.jar"), 0u);
}

// An archive that downloads fine but cannot be wholly unpacked is no repair:
// the outcome, the count and the failures agree, and every refused entry is listed.
TEST_F(RepairTest, AnArchiveWithRefusedEntriesIsListedAndNotCountedAsRepaired) {
  // Done before the archives are added, so both are absent from the folder and the repair has to
  // fetch them.
  install_all();
  const fs::path made = dir_ / "made.zip";
  {
    // Three kinds of entry: one that unpacks, one that climbs out of the target folder, and a
    // signature file. The failures below name the climbing entry alone for this archive, so the
    // signature file is no failure.
    test::ZipMaker zip(made);
    zip.file("native.so", "native");
    zip.file("../climbs.so", "climbs");
    zip.file("META-INF/SIG.SF", "signature");
    zip.close();
  }
  add_file("natives/a.zip", test::read_file(made));
  // From natives/a the climbing entry would land at natives/climbs.so, which is where the test
  // looks for it at the end.
  extract_to_["natives/a.zip"] = "natives/a";
  {
    // The same file on disk is written again; the first archive's bytes were already read into
    // files_.
    test::ZipMaker zip(made);
    zip.file("linked/inside.so", "through a link");
    zip.close();
  }
  add_file("natives/b.zip", test::read_file(made));
  extract_to_["natives/b.zip"] = "natives/b";
  fs::create_directories(root() / "natives/b");
  fs::create_directories(dir_ / "elsewhere");
  // The entry linked/inside.so has a harmless name, but writing it would follow this link and put
  // the file outside the game folder.
  fs::create_symlink(dir_ / "elsewhere", root() / "natives/b/linked");
  check();

  const json result = repair();
  // Neither archive was wholly unpacked, so nothing counts as repaired and the outcome is failed,
  // not partial, although native.so is in place.
  EXPECT_EQ(result["outcome"], "failed") << result.dump();
  EXPECT_EQ(result["failure"], "unsafePath");
  EXPECT_EQ(result["repaired"], 0);
  EXPECT_EQ(result["receiptWritten"], false);
  ASSERT_EQ(result["failures"].size(), 2u) << result.dump();
  EXPECT_EQ(result["failures"][0]["path"], "natives/a.zip");
  EXPECT_EQ(result["failures"][0]["failure"], "unsafePath");
  EXPECT_EQ(result["failures"][0]["detail"], "Unsafe path in ZIP: ../climbs.so");
  EXPECT_EQ(result["failures"][1]["path"], "natives/b.zip");
  EXPECT_EQ(result["failures"][1]["failure"], "unsafePath");
  EXPECT_EQ(test::read_file(root() / "natives/a/native.so"), "native");
  EXPECT_FALSE(fs::exists(root() / "natives/climbs.so"));
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(installed_manifest_path(root())));
}

TEST_F(RepairTest, AFolderWithMostFilesGoneComesBackFromTheFullPackage) {
  // The whole installation as one archive, much smaller than its files.
  const fs::path zip = dir_ / "package.zip";
  {
    test::ZipMaker maker(zip);
    for (const auto& [path, bytes] : files_) maker.file(path, bytes);
    maker.close();
  }
  const std::string package = test::read_file(zip);
  Manifest with_package = manifest();
  with_package.bootstrap = Bootstrap{host_.url("/package.zip"), core::sha256_hex(package), package.size()};
  // Replaces the fixture's handler with a fixed answer, because manifest() knows no package.
  // Changes to files_ after this point would not be published.
  host_.route("GET", "/manifest.json", FakeResponse::text(200, serialize_installed_manifest(with_package)));

  struct Case {
    bool served;
    const char* outcome;
    std::size_t repaired;
    std::size_t not_attempted;
  };
  // A package that cannot be had leaves the single files unattempted; the
  // single downloads after a good one find every file right.
  const Case cases[] = {{false, "failed", 0, 6}, {true, "success", 6, 0}};
  // The failing case goes first and both start from an empty set of files, so neither profits from
  // what the other left. The package route is set anew for each round.
  for (const auto& c : cases) {
    host_.route("GET", "/package.zip", c.served ? FakeResponse::text(200, package) : FakeResponse::text(404, "gone"));
    // Removing a file that is not there is no error, which the first round relies on: nothing has
    // been installed yet.
    for (const auto& [path, bytes] : files_) fs::remove(root() / path);
    ASSERT_TRUE(check()["fullPackage"].is_object());

    const json result = repair();
    EXPECT_EQ(result["outcome"], c.outcome) << result.dump();
    EXPECT_EQ(result["repaired"], c.repaired);
    EXPECT_EQ(result["notAttempted"], c.not_attempted);
    // The one failure is the package itself; the six single files are counted as not attempted and
    // get no failure of their own.
    EXPECT_EQ(result["failures"].size(), c.served ? 0u : 1u);
  }
  // Neither run fetched a single file.
  for (const auto& [path, bytes] : files_) {
    EXPECT_EQ(host_.request_count("/files/" + path), 0u) << path;
    EXPECT_EQ(test::read_file(root() / path), bytes) << path;
  }
}

// Before a check the report is just its two heading lines. Afterwards the lines have fixed places:
// 2 to 5 describe the check, 6 the one bad file, 7 the repair and 8 its failure.
TEST_F(RepairTest, TheSummaryShowsTheCheckAndTheRepairWithoutPaths) {
  const json empty = value_of(call("repair_diagnostics"));
  EXPECT_EQ(empty, (json{"Tesk Launcher game file report", "launcher=" + kVersion + " platform=linux-x64"}));

  install_all();
  fs::remove(root() / "minecraft/part0.jar");
  check();
  answer("minecraft/part0.jar", Answer::Refuse);
  repair();
  const json lines = value_of(call("repair_diagnostics"));
  // Asserted, since the lines up to index 8 are read below.
  ASSERT_GE(lines.size(), 9u) << lines.dump();
  // rfind with position 0 is a test for a prefix. The rest of the line is left out because it
  // depends on the host and the digest of this run.
  EXPECT_EQ(lines[2].get<std::string>().rfind("manifest: version=1.0.0 channel=stable-runtime platform=linux-x64 ", 0),
            0u);
  EXPECT_EQ(lines[3], "receipt: none version=none channel=none");
  EXPECT_EQ(lines[4], "files: total=6 ok=5 missing=1 mismatch=0 uncheckable=0");
  EXPECT_EQ(lines[6], "Missing minecraft/part0.jar");
  EXPECT_EQ(lines[7],
            "repair: outcome=Failed change=none failure=Network repaired=0 skipped=0 notAttempted=0 "
            "receiptWritten=false receiptDeferred=false");
  EXPECT_EQ(lines[8].get<std::string>().rfind("Network minecraft/part0.jar (", 0), 0u);
  // The temporary folder holds the game, so its path turning up in a line would mean that a real
  // location had got through the masks.
  for (const auto& line : lines) EXPECT_EQ(line.get<std::string>().find(dir_.path().string()), std::string::npos);
}

// The stop rule and the plan comparison, case by case.
TEST(RepairRules, StopsOnlyOnFailuresThatHitEveryFile) {
  const GameError refused = GameError::text(GameErrorKind::DownloadRefused, "HTTP 404");
  const GameError network = GameError::text(GameErrorKind::Network, "no connection");
  const GameError disk = GameError::io(std::make_error_code(std::errc::no_space_on_device));
  const GameError denied = GameError::text(GameErrorKind::BetaDenied, "no");
  const GameError verify = GameError::text(GameErrorKind::VerifyFailed, "bad");
  // A refused download and a lost connection can both be reported as a network failure, so the
  // kind alone cannot decide. stops_repair() gets the error as well, and lets the refusal pass
  // while the lost connection stops the run.
  EXPECT_FALSE(stops_repair(repair_failure_kind(refused, false, FailureKind::Network), refused));
  EXPECT_TRUE(stops_repair(repair_failure_kind(network, false, FailureKind::Network), network));
  EXPECT_TRUE(stops_repair(repair_failure_kind(disk, true, FailureKind::Network), disk));
  EXPECT_TRUE(stops_repair(repair_failure_kind(denied, false, FailureKind::Network), denied));
  EXPECT_FALSE(stops_repair(repair_failure_kind(verify, false, FailureKind::Network), verify));
  // For a refusal the last argument is the kind to report, so the caller decides whether a 404
  // reads as a network failure or as a bad package.
  EXPECT_EQ(repair_failure_kind(refused, false, FailureKind::PackageInvalid), FailureKind::PackageInvalid);
}

// The comparison runs one way: less to do is accepted, more or different work is not. File a is
// missing in the plan and b is in use, so the cases can move each of them to another state.
TEST(RepairRules, APlanChangesOnlyWhenSomethingNewIsWrong) {
  CheckReport plan;
  plan.issues = {{"minecraft/a", FileState::Missing, 1}, {"minecraft/b", FileState::InUse, 1}};
  plan.downloadBytes = 10;
  // Left at their defaults, bytes and package agree with the plan, so a case that passes only
  // issues tests the issues alone.
  const auto with = [&](std::vector<CheckIssue> issues, std::uint64_t bytes = 10, bool package = false) {
    CheckReport report;
    report.issues = std::move(issues);
    report.downloadBytes = bytes;
    if (package) report.fullPackage = PackageEstimate{"u", "s", 1};
    return report;
  };
  EXPECT_FALSE(plan_changed(plan, with(plan.issues)));
  EXPECT_FALSE(plan_changed(plan, with({})));
  // Missing and damaged files are both put right by a download, so a move from one to the other is
  // no news, and 5 bytes are fewer than the planned 10.
  EXPECT_FALSE(plan_changed(plan, with({{"minecraft/a", FileState::ContentMismatch, 1}}, 5)));
  EXPECT_TRUE(plan_changed(plan, with({{"minecraft/c", FileState::Missing, 1}})));
  // A path already in the plan is not enough. Going from in use to missing, or from missing to
  // unreadable below, calls for something else than was planned.
  EXPECT_TRUE(plan_changed(plan, with({{"minecraft/b", FileState::Missing, 1}})));
  EXPECT_TRUE(plan_changed(plan, with({{"minecraft/a", FileState::Unreadable, 1}})));
  // The issues are the same in these two cases: 11 bytes exceed the planned 10, and then a full
  // package is offered that the plan did not have.
  EXPECT_TRUE(plan_changed(plan, with(plan.issues, 11)));
  EXPECT_TRUE(plan_changed(plan, with(plan.issues, 10, true)));
}

// The inputs overlap on purpose, because the order of masking decides the result.
TEST(RepairSummary, MasksFoldersPathsUsersAndTokens) {
  test::TempDir dir;
  const fs::path home = dir.path() / "home";
  test::ScopedEnv home_env("HOME", home.c_str());
  test::ScopedEnv user_env("USERNAME", "alice");
  // The game folder lies inside the home folder and must become <game>; masking home first would
  // leave <home>/games/x in the line.
  const fs::path game = home / "games" / "x";
  RepairResult result;
  result.outcome = RepairOutcome::Partial;
  result.failure = FailureKind::FileInUse;
  // The first failure has no path and is printed with a dash. The second holds a path with the
  // user's name in it, which must turn into <path> as a whole, while the name standing alone
  // becomes <user>.
  result.failures = {
      {"", FailureKind::Unknown, "could not replace " + (game / "minecraft/a.jar").string() + ": busy"},
      {"minecraft/b.jar", FailureKind::Network, "D:\\Other\\file.txt and /var/tmp/alice/x failed for alice"},
      {"minecraft/c.jar", FailureKind::Network, "see " + (home / "notes").string() + " accessToken=abc123"},
  };
  const core::CommandError check_failure = core::error_text("repair.failure.manifestUnavailable", "HTTP 503");
  // With a failed check and no report, one line about the failure takes the place of the manifest,
  // receipt and file lines.
  const auto lines = repair_report_lines(game, nullptr, &check_failure, &result);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Tesk Launcher game file report",
                       "launcher=" + kVersion + " platform=linux-x64",
                       "check failed: ManifestUnavailable (HTTP 503)",
                       "repair: outcome=Partial change=none failure=FileInUse repaired=0 skipped=0 notAttempted=0 "
                       "receiptWritten=false receiptDeferred=false",
                       "Unknown - (could not replace <game>/minecraft/a.jar: busy)",
                       "Network minecraft/b.jar (<path> and <path> failed for <user>)",
                       "Network minecraft/c.jar (see <home>/notes accessToken=***)",
                   }));
}

// The user name "al" also begins each file name, and it must stay: masking so short a name would
// spoil the paths, giving something like minecraft/<user>0.
TEST(RepairSummary, ListsAtMostTwoHundredIssuesAndKeepsShortNames) {
  test::ScopedEnv home_env("HOME", "/h");
  test::ScopedEnv user_env("USERNAME", "al");
  CheckReport report;
  report.platform = "linux-x64";
  report.source = "host";
  report.manifestSha256 = "abc";
  for (int i = 0; i < 250; ++i) report.issues.push_back({"minecraft/al" + std::to_string(i), FileState::InUse, 1});
  const auto lines = repair_report_lines("/games/x", &report, nullptr, nullptr);
  // Two heading lines, four about the check, 200 issues and one closing line make 207. Of 250
  // issues 50 are left over, the number the closing line gives.
  ASSERT_EQ(lines.size(), 2u + 4u + 200u + 1u);
  EXPECT_EQ(lines[2], "manifest: version=none channel=none platform=linux-x64 source=host sha256=abc");
  EXPECT_EQ(lines[5], "estimated download: files=0 bytes=0 fullPackage=false");
  EXPECT_EQ(lines[6], "InUse minecraft/al0");
  EXPECT_EQ(lines.back(), "... and 50 more files");
}

// Compared as exact text, so names, order and nulls are all fixed. A result nobody filled in reads
// as failed, so a forgotten outcome cannot pass for a success.
TEST(RepairEvents, TheResultAndProgressAsThePageReadsThem) {
  EXPECT_EQ(repair_result_json_text(RepairResult{}),
            R"({"outcome":"failed","planChange":null,"failure":null,"failures":[],"repaired":0,"skipped":0,)"
            R"("notAttempted":0,"receiptWritten":false,"receiptDeferred":false,"latest":null,"requiredBytes":0,)"
            R"("availableBytes":0})");
  EXPECT_EQ(repair_event_json(repair_event::Progress{{"repairing", 1, 2, 3, 4, "minecraft/a"}}),
            R"({"type":"progress","progress":{"stage":"repairing","doneFiles":1,"totalFiles":2,"doneBytes":3,)"
            R"("totalBytes":4,"path":"minecraft/a"}})");
}

// The clock is a local variable the reporter reads through the callback, so the 60 ms limit is
// tested without waiting. Sent reports reach the sink and the taskbar together, three of each
// here.
TEST(RepairEvents, TheReporterThrottlesButNeverDropsAFinishedStage) {
  test::RecordingApp app;
  auto now = std::chrono::steady_clock::time_point{};
  RepairReporter reporter(app, [&] { return now; });
  reporter.report({"preparing", 0, 0, 0, 0, ""});     // equal counts: sent
  reporter.report({"repairing", 1, 4, 10, 40, "a"});  // within 60 ms: dropped
  now += 61ms;
  // 30 of 40 bytes give the 75 expected below; the file counts, 2 of 4, would give 50.
  reporter.report({"repairing", 2, 4, 30, 40, "b"});  // sent, by bytes
  reporter.report({"verifying", 2, 4, 0, 0, "c"});    // dropped
  // No time has passed since the last report sent, yet 4 of 4 goes out. There are no bytes to go
  // by in this stage, so the 100 comes from the files.
  reporter.report({"verifying", 4, 4, 0, 0, ""});     // finished: sent
  EXPECT_EQ(app.sink.events().size(), 3u);
  EXPECT_EQ(app.taskbar, (std::vector<core::TaskbarProgress>{{core::TaskbarProgress::State::Indeterminate, 0},
                                                             {core::TaskbarProgress::State::Normal, 75},
                                                             {core::TaskbarProgress::State::Normal, 100}}));
}

// /proc/self/exe links to the program of the reading process, here the test itself, so its path is
// one that the list must hold for as long as the test runs.
TEST(RunningPrograms, SeesThisProcess) {
  const auto programs = platform::running_program_paths();
  ASSERT_TRUE(programs);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(std::find(programs->begin(), programs->end(), self), programs->end());
}

}  // namespace
}  // namespace tesk::game
