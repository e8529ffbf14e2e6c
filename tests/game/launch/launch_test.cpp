// The whole launch road against a file host on loopback: an empty game folder
// to a running test game and back to a stored session, the quick second
// launch, single downloads, the offline start, resumes and cancels.

#include "game/launch/launch_command.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "accounts/fake_protection.h"
#include "accounts/fake_services.h"
#include "accounts/store.h"
#include "core/digest.h"
#include "core/events.h"
#include "fakes/loopback_http_server.h"
#include "game/fake_beta_service.h"
#include "game/folder/directory.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"
#include "game/launch/command_line.h"
#include "game/launch/launch_state.h"
#include "game/monitor/monitor_commands.h"
#include "support/command_fixture.h"
#include "support/game_folder.h"
#include "support/polling.h"
#include "support/zip_maker.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

// An empty window list for the game monitor, so the tests do not depend on the windows open on the
// desktop.
class NoWindows final : public platform::TopLevelWindows {
 public:
  std::vector<platform::TopLevelWindow> list() override { return {}; }
};

// One file of the served release. When extract_to is set, the file is an archive whose contents
// are also unpacked into that folder below the game folder.
struct ReleaseFile {
  std::string path;
  std::string bytes;
  std::optional<std::string> extract_to;
};

// The release the host serves: the test game's runtime and jars, one library
// and a natives archive that is unpacked into "natives".
std::vector<ReleaseFile> make_release(const fs::path& scratch) {
  std::vector<ReleaseFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::test_game_runtime())) {
    if (!entry.is_regular_file()) continue;
    // The path is made relative to the runtime and uses forward slashes, because it serves as
    // manifest path, URL part and archive name alike.
    files.push_back({"java/" + fs::relative(entry.path(), test::test_game_runtime()).generic_string(),
                     test::read_file(entry.path()), std::nullopt});
  }
  const std::string jar = test::read_file(test::test_game_jar());
  // One jar serves under three names, so these files share a digest and differ by path alone.
  files.push_back({"minecraft/1.8.9.jar", jar, std::nullopt});
  files.push_back({"minecraft/TeskClient_special.jar", jar, std::nullopt});
  files.push_back({"libraries/tesk/extra.jar", jar, std::nullopt});
  const fs::path natives = scratch / "natives.zip";
  {
    // The archive has to be closed before it is read back below; until then its bytes are not
    // complete.
    test::ZipMaker zip(natives);
    zip.file("libgame.so", "native code");
    zip.close();
  }
  files.push_back({"libraries/natives/natives-linux.zip", test::read_file(natives), std::string("natives")});
  return files;
}

// A launcher core with one offline account and a file host on loopback. SetUp builds the release,
// serves it and registers the commands; a test then calls launch_game, which runs a scripted game
// to its end, and looks at events, log, files and host requests. Tests that call start_launch
// themselves have to add to games_ for a game that ran, because TearDown waits for that many
// stored sessions.
class LaunchTest : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    root_ = game_root(core_->config);
    {
      // Held in its own block so that the account lock is free again before the commands are
      // registered and used.
      auto accounts = core_->accounts->lock();
      ASSERT_TRUE(accounts::add_offline_entry(*accounts, "Steve"));
    }
    release_ = make_release(dir_.path() / "scratch");
    // Needs release_ filled, and fills package_, from which the manifest takes the digest and size
    // of the package.
    serve_release();
    register_monitor_commands(*dispatcher_);
    register_launch_commands(*dispatcher_, std::make_shared<const LaunchServices>(services()));
  }

  void TearDown() override {
    // Every game has ended before the fixture its threads use goes away.
    EXPECT_TRUE(test::wait_until([&] { return count("session-ended") == games_; }, 60s));
  }

  // Sends the stable channel to the loopback host, gives the monitor no windows and no
  // screenshots, and makes the pauses of the downloads return at once, so that retries cost no
  // time.
  LaunchServices services() {
    LaunchServices services;
    services.endpoints.stable_manifest_url = host_.url("/manifest.json");
    services.monitor.top_level_windows = [] { return std::make_unique<NoWindows>(); };
    services.monitor.list_screenshots = [](const fs::path&, std::chrono::system_clock::time_point) {
      return std::vector<content::shots::Shot>{};
    };
    services.downloads.wait = [](std::chrono::milliseconds) {};
    return services;
  }

  // Describes the release as it is served: digests and sizes are computed from the very bytes the
  // host sends. File URLs equal the paths and are relative to baseUrl.
  Manifest manifest() const {
    Manifest manifest;
    manifest.version = "1.0.0";
    manifest.channel = "stable-runtime";
    manifest.baseUrl = host_.url("/files");
    for (const auto& file : release_)
      manifest.files.push_back(
          {file.path, file.path, core::sha256_hex(file.bytes), file.bytes.size(), file.extract_to, false});
    manifest.bootstrap = Bootstrap{host_.url("/package.zip"), core::sha256_hex(package_), package_.size()};
    return manifest;
  }

  void serve_release() {
    const fs::path package = dir_.path() / "scratch" / "package.zip";
    {
      // The block closes the archive before it is read into package_. It holds each release file
      // under its manifest path, the natives archive still packed.
      test::ZipMaker zip(package);
      for (const auto& file : release_) zip.file(file.path, file.bytes);
      zip.close();
    }
    package_ = test::read_file(package);
    for (const auto& file : release_) {
      // Path and bytes are captured by value because the handler outlives the loop. The flags are
      // read through this at request time, so a test can change the host's behaviour while a
      // launch runs.
      host_.route("GET", "/files/" + file.path, [this, bytes = file.bytes, path = file.path](const FakeRequest&) {
        FakeResponse answer = FakeResponse::text(200, bytes);
        // Lets the host answer Range requests, without which a broken download could not be
        // resumed.
        answer.ranges = true;
        const std::scoped_lock lock(mutex_);
        // insert reports true for the first request of a path alone, so the first answer breaks
        // off half way and the retry is complete. While the flag is off nothing is recorded.
        if (drop_first_half_ && first_answers_.insert(path).second) answer.cut_after = bytes.size() / 2;
        if (stall_) {
          // Sends half the file and then holds the connection, which leaves a partial file on disk
          // and time to cancel.
          answer.stall_after = bytes.size() / 2;
          answer.stall_for = 10s;
        }
        return answer;
      });
    }
    host_.route("GET", "/package.zip", [this](const FakeRequest&) {
      FakeResponse answer = FakeResponse::text(200, package_);
      answer.ranges = true;
      const std::scoped_lock lock(mutex_);
      if (drop_first_half_ && first_answers_.insert("package").second) answer.cut_after = package_.size() / 2;
      return answer;
    });
    host_.route("GET", "/manifest.json", [this](const FakeRequest&) {
      // Built anew for each request, in the same form as the installed manifest, so a receipt read
      // back can be compared with manifest().
      return FakeResponse::text(200, serialize_installed_manifest(manifest()));
    });
  }

  // With an empty type the payload is not parsed, so events of any shape can be counted by name.
  std::size_t count(std::string_view event, std::string_view type = "") const {
    std::size_t n = 0;
    for (const auto& [name, payload] : app_.sink.events()) {
      if (name != event) continue;
      if (type.empty() || json::parse(payload).value("type", "") == type) ++n;
    }
    return n;
  }

  std::size_t count_since(std::size_t mark, std::string_view type) const {
    std::size_t n = 0;
    const auto events = app_.sink.events();
    for (std::size_t i = mark; i < events.size(); ++i)
      n += events[i].first == core::event_names::kLaunch && json::parse(events[i].second).value("type", "") == type;
    return n;
  }

  // The types of the launch events since the mark, a run of the same type as one.
  std::vector<std::string> types_since(std::size_t mark) const {
    std::vector<std::string> types;
    const auto events = app_.sink.events();
    for (std::size_t i = mark; i < events.size(); ++i) {
      if (events[i].first != core::event_names::kLaunch) continue;
      const std::string type = json::parse(events[i].second).value("type", "");
      // Log records are skipped before runs are joined, otherwise a log line between two check
      // records would split one run into two.
      if (type == "log") continue;
      if (types.empty() || types.back() != type) types.push_back(type);
    }
    return types;
  }

  std::vector<std::string> log_lines() const {
    return core_->launch->with([](const LaunchState& state) {
      std::vector<std::string> lines;
      // The class word goes in front, so a test can look for level and text together, as in
      // "l-warn WARN ...".
      for (const auto& line : state.ring) lines.push_back(std::string(log_class_word(line.cls)) + " " + line.text);
      return lines;
    });
  }
  bool logged(std::string_view text) const {
    for (const auto& line : log_lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Starts a launch and waits for its end: the game's exit or the launch's failure.
  json launch_game(const std::vector<std::string>& game = {"exit:0"}) {
    // The script and the mark come before the command, because the launch runs on in the
    // background and its first events may arrive at once.
    test::write_test_game_script(root_, game);
    mark_ = app_.sink.events().size();
    // Counts the ends seen so far, so that the exit or failure of an earlier launch is not taken
    // for this one's.
    const std::size_t ended = count(core::event_names::kLaunch, "exited") + count(core::event_names::kLaunch, "failed");
    EXPECT_TRUE(value_of(call("start_launch")).is_null());
    EXPECT_TRUE(test::wait_until(
        [&] {
          return count(core::event_names::kLaunch, "exited") + count(core::event_names::kLaunch, "failed") > ended;
        },
        120s));
    const auto events = app_.sink.events();
    // Searches from the newest event back, since log lines and other events may follow the end of
    // the game.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first != core::event_names::kLaunch) continue;
      auto payload = json::parse(it->second);
      // A launch that failed ran no game and stores no session, so it must not be counted for
      // TearDown.
      if (payload["type"] == "exited") ++games_;
      if (payload["type"] == "exited" || payload["type"] == "failed") return payload;
    }
    return {};
  }

  // Counts requests for files and for the package, but not those for the manifest, which come even
  // when there is nothing to fetch. A resumed download counts again.
  std::size_t file_requests() const {
    std::size_t n = 0;
    for (const auto& request : host_.requests()) n += request.path != "/manifest.json" ? 1 : 0;
    return n;
  }

  fs::path root_;
  test::LoopbackHttpServer host_;
  std::vector<ReleaseFile> release_;
  std::string package_;
  // Guards the two flags and first_answers_, which the test changes while the host's handlers read
  // them.
  std::mutex mutex_;
  bool drop_first_half_ = false;
  bool stall_ = false;
  std::set<std::string> first_answers_;
  std::size_t mark_ = 0;
  std::size_t games_ = 0;
};

TEST_F(LaunchTest, FromAnEmptyFolderToARunningGameThenQuickAndThenSingleFiles) {
  // The game writes its arguments to a file and prints a line. The sleep of 1800 ms keeps it alive
  // long enough to be reported as running, and the unusual exit code 3 can be followed into the
  // event and the session.
  const json first = launch_game({"argv:argv.bin", "out:hello from the game", "sleep:1800", "exit:3"});
  ASSERT_EQ(first["type"], "exited") << first.dump() << "\n" << json(log_lines()).dump(1);
  EXPECT_EQ(first["code"], 3);
  // An empty folder takes the package instead of single files, and the files are checked a second
  // time once it is unpacked.
  EXPECT_EQ(types_since(mark_),
            (std::vector<std::string>{"check", "package", "check", "starting", "running", "exited"}));
  EXPECT_TRUE(logged("l-info INFO Launch identity: username=Steve, type=Offline"));
  EXPECT_TRUE(logged("Downloading full installation package"));
  EXPECT_TRUE(logged("hello from the game"));
  // The content of the archive lies in natives, not beside the archive in libraries.
  EXPECT_EQ(test::read_file(root_ / "natives" / "libgame.so"), "native code");
  EXPECT_EQ(read_installed_manifest(root_), manifest());

  // The game saw exactly the command line the launcher built.
  const auto libraries = library_classpath(root_);
  ASSERT_TRUE(libraries.has_value());
  // Builds the expected arguments from the same account, configuration and libraries as the
  // launch, with no server and without managed tools.
  const auto account = core_->accounts->with(
      [](const accounts::AccountStore& store) { return *accounts::clone_account(accounts::current_account(store)); });
  const auto expected = build_game_command(
      game_paths(root_), account,
      launch_options(core_->config.with([](const core::Config& c) { return c; }), std::nullopt), false, *libraries);
  std::string argv;
  // Each argument ends with a zero byte, so blanks inside one cannot be taken for a border between
  // two.
  for (const auto& argument : expected) argv += argument + '\0';
  EXPECT_EQ(test::read_file(root_ / "argv.bin"), argv);
  const auto session = core_->launch->with([](const LaunchState& state) { return state.session; });
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->code, 3);

  // Nothing changed: no file is fetched again.
  const std::size_t fetched = file_requests();
  const json second = launch_game();
  EXPECT_EQ(second["type"], "exited") << second.dump();
  EXPECT_EQ(file_requests(), fetched);
  // No download or package appears in between. This game ends at once, so it is never reported as
  // running either.
  EXPECT_EQ(types_since(mark_), (std::vector<std::string>{"check", "starting", "exited"}));

  // Three files gone: three single downloads, three at a time.
  for (const char* path : {"minecraft/1.8.9.jar", "libraries/tesk/extra.jar", "java/release"}) fs::remove(root_ / path);
  const json third = launch_game();
  EXPECT_EQ(third["type"], "exited") << third.dump();
  // Exactly one request for each missing file: with a receipt in place, three files do not justify
  // the package.
  EXPECT_EQ(file_requests(), fetched + 3);
  EXPECT_TRUE(logged("files ("));
  EXPECT_TRUE(logged(" 3 at a time")) << json(log_lines()).dump(1);
  EXPECT_EQ(types_since(mark_), (std::vector<std::string>{"check", "download", "starting", "exited"}));
}

TEST_F(LaunchTest, WithoutTheHostTheInstalledReleaseStartsAndDamageStopsIt) {
  ASSERT_EQ(launch_game()["type"], "exited");
  // Replaces the manifest route, so from here on the host refuses the manifest with status 503.
  // The first launch has left a complete release and its receipt behind.
  host_.route("GET", "/manifest.json", FakeResponse::text(503, "down"));

  const json offline = launch_game();
  EXPECT_EQ(offline["type"], "exited") << offline.dump();
  EXPECT_TRUE(logged("l-warn WARN Game manifest unavailable (")) << json(log_lines()).dump(1);
  EXPECT_TRUE(logged("starting the installed release 1.0.0 without checking for updates"));
  const auto events = app_.sink.events();
  bool offline_start = false;
  // Looks for the exact starting record with offline set to true; the list of types alone would
  // not tell an offline start from a normal one.
  for (std::size_t i = mark_; i < events.size(); ++i)
    if (events[i].first == core::event_names::kLaunch &&
        json::parse(events[i].second) == json{{"type", "starting"}, {"offline", true}})
      offline_start = true;
  EXPECT_TRUE(offline_start);

  // The texts differ from the release, so both files fail the check. Without a manifest they
  // cannot be replaced, and the launch has to stop instead of starting a damaged game.
  test::write_file(root_ / "minecraft" / "1.8.9.jar", "damaged");
  test::write_file(root_ / "libraries" / "tesk" / "extra.jar", "damaged too");
  const json failed = launch_game();
  EXPECT_EQ(failed["type"], "failed");
  EXPECT_EQ(failed["code"], "repair.failure.manifestUnavailable") << failed.dump();
  EXPECT_TRUE(logged("WARN 2 game files need repair, which needs the network"));
}

TEST_F(LaunchTest, DroppedConnectionsResumeAndACancelKeepsThePartials) {
  {
    const std::scoped_lock lock(mutex_);
    drop_first_half_ = true;
  }
  // The folder is empty, so the package is fetched; its first answer breaks off half way and the
  // launch still has to succeed.
  ASSERT_EQ(launch_game()["type"], "exited") << json(log_lines()).dump(1);
  bool resumed = false;
  for (const auto& request : host_.requests()) resumed = resumed || request.header("Range").has_value();
  EXPECT_TRUE(resumed);

  // Cancelled while three files hang half way.
  for (const char* path : {"minecraft/1.8.9.jar", "libraries/tesk/extra.jar", "java/release"}) fs::remove(root_ / path);
  {
    const std::scoped_lock lock(mutex_);
    // The dropping is switched off so that the stall alone shapes the answers of the next launch.
    drop_first_half_ = false;
    stall_ = true;
  }
  test::write_test_game_script(root_, {"exit:0"});
  mark_ = app_.sink.events().size();
  EXPECT_TRUE(value_of(call("start_launch")).is_null());
  // Counts non-empty partial downloads anywhere below the game folder; an empty one would not
  // prove that data had arrived.
  const auto partial_files = [&] {
    std::size_t found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      found += entry.path().extension() == ".download" && entry.is_regular_file() && entry.file_size() > 0 ? 1 : 0;
    return found;
  };
  // The cancel has to wait until all three files have bytes on disk, otherwise it could come
  // before the downloads and the count below would prove nothing.
  ASSERT_TRUE(test::wait_until([&] { return partial_files() == 3; }, 60s));
  // The running launch also refuses a second one, with an error of its own and without being
  // disturbed.
  EXPECT_EQ(json::parse(call("start_launch").body)["code"], "launch.alreadyRunning");
  EXPECT_TRUE(value_of(call("cancel_launch")).is_null());
  ASSERT_TRUE(test::wait_until([&] { return count(core::event_names::kLaunch, "failed") > 0; }, 60s));

  // A cancel is the player's choice, so the line keeps its ERROR word but is shown in the plain
  // info class.
  EXPECT_TRUE(logged("l-info ERROR launch.cancelled")) << json(log_lines()).dump(1);
  EXPECT_EQ(partial_files(), 3U);  // kept for the next launch

  {
    const std::scoped_lock lock(mutex_);
    stall_ = false;
  }
  // Only requests from here on count, because the first launch has already sent Range headers.
  const std::size_t before = host_.requests().size();
  ASSERT_EQ(launch_game()["type"], "exited") << json(log_lines()).dump(1);
  const auto requests = host_.requests();
  bool ranged = false;
  for (std::size_t i = before; i < requests.size(); ++i) ranged = ranged || requests[i].header("Range").has_value();
  EXPECT_TRUE(ranged);
}

TEST_F(LaunchTest, RefusalsComeInTheirOrderAndChangeNothing) {
  // Both flags are set to show which refusal comes first: signing in wins over a repair.
  core_->busy.with([](core::BusyFlags& flags) { flags.signingIn = flags.repairing = true; });
  EXPECT_EQ(json::parse(call("start_launch").body)["code"], "launch.loginInProgress");
  core_->busy.with([](core::BusyFlags& flags) { flags.signingIn = false; });
  EXPECT_EQ(json::parse(call("start_launch").body)["code"], "launch.repairInProgress");
  // The repair flag is still set, so the missing account is reported before a running repair.
  core_->accounts->with([](accounts::AccountStore& store) { store.current.reset(); });
  EXPECT_EQ(json::parse(call("start_launch").body)["code"], "launch.noAccount");
  core_->busy.with([](core::BusyFlags& flags) { flags.repairing = false; });
  // There is still no account, yet the bad address is named, so the address is checked before the
  // account.
  EXPECT_EQ(json::parse(call("start_launch", {{"server", "bad address/"}}).body)["code"], "server.badAddress");
  EXPECT_TRUE(value_of(call("cancel_launch")).is_null());
  // A refused start must not leave a busy flag behind, or the next launch would be turned away as
  // well.
  EXPECT_EQ(core_->busy.with([](const core::BusyFlags& flags) { return flags; }), core::BusyFlags{});
  EXPECT_EQ(count(core::event_names::kLaunch), 0U);
}

TEST_F(LaunchTest, TheGameFolderIsFreeWhileTheGameRuns) {
  // The game runs until release.flag appears, so the test decides when it ends and needs no fixed
  // sleep.
  test::write_test_game_script(root_, {"wait-for:release.flag", "exit:0"});
  ASSERT_TRUE(value_of(call("start_launch")).is_null());
  // A failure ends the wait too, so a broken launch is reported at once with its log and not after
  // two minutes.
  ASSERT_TRUE(test::wait_until(
      [&] { return count(core::event_names::kLaunch, "running") + count(core::event_names::kLaunch, "failed") > 0; },
      120s));
  ASSERT_EQ(count(core::event_names::kLaunch, "failed"), 0U) << json(log_lines()).dump(1);
  // The launch must have given up its lock on the game folder by the time the game runs, so that
  // others can take it.
  EXPECT_TRUE(lock_game_folder(root_).has_value());
  test::write_file(root_ / "release.flag", "");
  ASSERT_TRUE(test::wait_until([&] { return count(core::event_names::kLaunch, "exited") > 0; }, 60s));
  // This launch did not go through launch_game, so its game is added here for the wait in
  // TearDown.
  ++games_;
}

}  // namespace
}  // namespace tesk::game

namespace tesk::game {
namespace {

TEST_F(LaunchTest, TheBetaChannelRenewsTheAccountAndTakesEveryFileFromTheBetaService) {
  accounts::FakeSignInServices sign_in;
  FakeBetaService beta;
  const std::string uuid = sign_in.profile["id"];
  // The sign-in service and the beta service have to agree on the player's UUID.
  beta.set_uuid(uuid);
  {
    auto accounts = core_->accounts->lock();
    accounts->protection = std::make_shared<test::FakeProtection>();
    // Signed out, with "0" as access token and just a refresh token left, so the launch has to
    // renew the session before it can ask the beta service for anything.
    accounts->accounts = {accounts::Account{"Steve", uuid, sign_in.ms_refresh, "0", accounts::AccountKind::Microsoft,
                                            accounts::AccountState::SignedOut}};
    accounts->current = "Steve";
  }
  core_->config.with([](core::Config& config) { config.gameChannel = "beta"; });

  Manifest release;
  release.version = "2.0-beta";
  release.channel = std::string(kBetaRuntimeChannel);
  release.baseUrl = beta.url("/");
  for (const auto& file : release_) {
    const std::string object = beta.serve_object(file.bytes);
    // substr(1) takes off the leading slash, because baseUrl already ends with one. No package is
    // set for this release, so the files are fetched one by one.
    release.files.push_back(
        {file.path, object.substr(1), core::sha256_hex(file.bytes), file.bytes.size(), file.extract_to, false});
  }
  beta.serve("/v1/beta/manifest", FakeResponse::text(200, serialize_installed_manifest(release)));

  LaunchServices launch = services();
  launch.endpoints.beta = beta.endpoints();
  accounts::SessionServices sessions;
  sessions.endpoints = sign_in.endpoints();
  sessions.sleep = [](std::chrono::milliseconds) {};
  // Runs the job at once on the calling thread, so the renewal has no background work of its own.
  sessions.spawn = [](std::function<void()> job) { job(); };
  launch.sessions = std::make_shared<const accounts::SessionServices>(std::move(sessions));
  // Registered a second time so that start_launch works with the beta endpoints and these session
  // services instead of those from SetUp.
  register_launch_commands(*dispatcher_, std::make_shared<const LaunchServices>(std::move(launch)));

  // The game prints the token itself, so the mask is tested on the game's output and not just on
  // the launcher's own lines.
  const json ended = launch_game({"out:session token mc-access-secret", "exit:0"});
  ASSERT_EQ(ended["type"], "exited") << ended.dump() << "\n" << json(log_lines()).dump(1);
  EXPECT_TRUE(logged("INFO Launch identity: username=Steve, type=Microsoft"));
  EXPECT_TRUE(logged("Game release: 2.0-beta (beta-runtime)"));
  EXPECT_EQ(beta.flows(), 1U);
  EXPECT_EQ(host_.requests().size(), 0U);  // nothing asked of the stable host
  // The receipt has to describe the beta release, since later launches compare the folder with it.
  EXPECT_EQ(read_installed_manifest(root_), release);
  for (const auto& line : log_lines()) EXPECT_EQ(line.find("mc-access-secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace tesk::game
