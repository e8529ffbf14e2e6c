// The self-update against a loopback update host: the decision of
// start_update, the update thread's events, and the hand-over to the real
// installer helper, which waits for a stand-in parent process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "platform/process.h"
#include "platform/process_start_time.h"
#include "support/polling.h"
#include "update/self_update.h"
#include "update_fixture.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An installer that writes its argument vector, one a line, and installs a
// launcher that records how it was started.
std::string recording_installer(const fs::path& argv_file) {
  // The loop without a list walks the arguments, and the folder is the fourth one without its
  // /DIR= prefix. The launcher's text stands in single quotes, so $PWD, $* and $0 are filled in
  // only when the launcher runs, and its record lands beside it as TeskLauncher.started. The chmod
  // is needed because the install folder starts out empty.
  return "#!/bin/sh\n"
         "for a; do printf '%s\\n' \"$a\"; done >'" +
         argv_file.string() +
         "'\n"
         "dir=${4#/DIR=}\n"
         "printf '#!/bin/sh\\necho \"$PWD $*\" >>\"$0.started\"\\n' >\"$dir/TeskLauncher\"\n"
         "chmod +x \"$dir/TeskLauncher\"\n";
}

// Tests set parent_, helper_ or executable_name_ first and then call rewire(), because services()
// copies the helper options and the parent when it is called. offer() makes an update known,
// start_update runs it, and run_to_end() waits for its outcome.
class SelfUpdateTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    fs::create_directories(install_);
  }
  void TearDown() override {
    if (parent_) {
      parent_->kill();
      (void)parent_->wait();
    }
  }

  UpdateServices services() override {
    UpdateServices services = UpdateFixture::services();
    // The name is read at each call, so the running program's path follows executable_name_.
    services.executable = [this] { return std::optional<fs::path>(install_ / executable_name_); };
    // Counts the exits instead of ending the test program.
    services.exit_app = [this](core::AppHandle&) { ++exits_; };
    services.exit_delay = 0ms;
    services.helper = helper_;
    if (parent_) services.helper_parent = std::pair{parent_->id(), parent_start_};
    return services;
  }

  // The process the helper waits for, in place of the launcher.
  void start_parent(const std::string& seconds) {
    auto child = platform::spawn_process({"/bin/sleep", {seconds}, {}});
    ASSERT_TRUE(child.has_value());
    parent_ = std::move(*child);
    // Read while the process runs, since the helper compares it to tell this process from a later
    // one with the same id.
    const auto start = platform::process_start_time(parent_->id());
    ASSERT_TRUE(start.has_value());
    parent_start_ = *start;
  }

  // Serves a stable 2.0.8 whose installer has these bytes and lets check_update find it.
  void offer(const std::string& installer, FakeResponse answer) {
    host_.route("GET", "/installer", std::move(answer));
    // The digest in upper case, as some release tools write it, must verify too.
    json manifest = stable_manifest("2.0.8", host_.url("/installer"), installer);
    std::string digest = manifest["installer"]["sha256"];
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    manifest["installer"]["sha256"] = digest;
    serve_stable(FakeResponse::text(200, manifest.dump()));
    // check_update has to succeed here, as start_update works from the update it found.
    ASSERT_EQ(value_of(call("check_update"))["latestVersion"], "2.0.8");
  }
  void offer(const std::string& installer) { offer(installer, FakeResponse::text(200, installer)); }

  std::vector<json> update_events() {
    std::vector<json> events;
    for (const auto& [name, payload] : app_.sink.events())
      if (name == core::event_names::kUpdate) events.push_back(json::parse(payload));
    return events;
  }
  // Waits for the run's last event and answers every event's type.
  std::vector<std::string> run_to_end(std::size_t before = 0) {
    // The argument is the number of events sent before this run. Without it, the "restarting" of
    // an earlier run would end the wait at once. A restart also has to have called exit_app, which
    // comes after its event.
    EXPECT_TRUE(test::wait_until(
        [&] {
          const auto events = update_events();
          if (events.size() <= before) return false;
          const std::string last = events.back()["type"];
          return last == "failed" || last == "cancelled" || (last == "restarting" && exits_ > 0);
        },
        60s));
    std::vector<std::string> types;
    const auto events = update_events();
    for (std::size_t i = before; i < events.size(); ++i) types.push_back(events[i]["type"]);
    // Checked without a further wait, so the run must have cleared both by the time its outcome
    // shows; otherwise the next start_update could be refused as busy.
    EXPECT_FALSE(core_->busy.lock()->updating);
    EXPECT_FALSE(core_->update->lock()->cancel.has_value());
    return types;
  }
  // Needs at least one event, as back() on an empty list is undefined.
  json last_event() { return update_events().back(); }
  // The folder of the release that offer() serves; the installer and the helper's files are looked
  // for here.
  fs::path cache() const { return data() / "update-cache" / "next" / "stable" / "2.0.8"; }

  fs::path install_ = dir_ / "install";
  std::string executable_name_ = "TeskLauncher";
  HelperOptions helper_{};
  std::optional<platform::ChildProcess> parent_;
  std::uint64_t parent_start_ = 0;
  // Atomic because the exit may be counted on the update thread while the test reads it.
  std::atomic<int> exits_{0};
};

TEST_F(SelfUpdateTest, StartUpdateRefusesWithoutAnUpdateForThisPlayerOrWhileBusy) {
  // The refusal must also leave the updating flag clear, or later calls would answer "busy".
  EXPECT_EQ(error_of(call("start_update")), (json{{"code", "update.none"}, {"detail", nullptr}}));
  EXPECT_FALSE(core_->busy.lock()->updating);
  // Cancelling with no run under way is not an error.
  EXPECT_TRUE(value_of(call("cancel_update")).is_null());

  // A repair under way blocks an update as well, and clearing the flag lets the next checks get
  // past "busy".
  core_->busy.lock()->repairing = true;
  EXPECT_EQ(error_of(call("start_update"))["code"], "busy");
  core_->busy.lock()->repairing = false;

  // A beta update found for one account is not started for another, nor off the beta channel.
  UpdateInfo beta("2.0.9");
  beta.channel = "beta";
  beta.accountUuid = uuid();
  core_->update->lock()->pending = beta;
  sign_in_microsoft();
  EXPECT_EQ(error_of(call("start_update"))["code"], "update.none");  // channel still stable
  core_->config.with([](core::Config& config) { config.launcherChannel = "beta"; });
  // The channel fits now, but the update was found for a different account.
  core_->update->lock()->pending->accountUuid = std::string(32, 'f');
  EXPECT_EQ(error_of(call("start_update"))["code"], "update.none");
  core_->update->lock()->pending->channel = "nightly";
  EXPECT_EQ(error_of(call("start_update"))["code"], "update.none");
  EXPECT_FALSE(core_->busy.lock()->updating);
}

TEST_F(SelfUpdateTest, DownloadsVerifiesAndHandsOverToTheHelperWhichInstallsOnceTheParentEnds) {
  const fs::path argv_file = dir_ / "installer-argv";
  // The # signs form one long shell comment, so they add about 600 KiB without changing what the
  // installer does. In pieces of 64 KiB that makes 10, sent 20 ms apart, which keeps the download
  // going while the second start_update is refused.
  const std::string installer = recording_installer(argv_file) + std::string(600 * 1024, '#');
  start_parent("60");
  // Has to follow start_parent, or the helper would not be told to wait for this process.
  rewire();
  FakeResponse trickled = FakeResponse::text(200, installer);
  trickled.trickle_bytes = 64 * 1024;
  trickled.trickle_interval = 20ms;
  offer(installer, trickled);

  EXPECT_TRUE(value_of(call("start_update")).is_null());
  EXPECT_EQ(error_of(call("start_update"))["code"], "busy");  // while the first runs
  const auto types = run_to_end();
  ASSERT_GE(types.size(), 3U);
  EXPECT_EQ(types[types.size() - 2], "verifying");
  EXPECT_EQ(types.back(), "restarting");
  // Written as i + 2 < size because size - 2 would wrap round for a short list.
  for (std::size_t i = 0; i + 2 < types.size(); ++i) EXPECT_EQ(types[i], "progress");
  const auto events = update_events();
  // The last progress event reports the full size, however the bytes were split on the way.
  EXPECT_EQ(events[events.size() - 3],
            (json{{"type", "progress"}, {"percent", 100}, {"done", installer.size()}, {"total", installer.size()}}));
  EXPECT_EQ(exits_, 1);
  EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::Indeterminate);

  // The helper has signalled and waits: nothing is installed while the parent runs.
  const fs::path installed = cache() / ("installer-" + core::sha256_hex(installer));
  EXPECT_TRUE(fs::exists(installed));
  EXPECT_TRUE(platform::process_start_time(parent_->id()).has_value());
  // The exit has been asked for and the helper is ready, but the installer must not have run while
  // the parent lives.
  EXPECT_FALSE(fs::exists(argv_file));
  parent_->kill();  // the launcher exits
  // Collects the ended process, so that its id does not linger as a zombie.
  ASSERT_TRUE(parent_->wait().has_value());
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(install_ / "TeskLauncher.started"); }, 30s));
  // One argument to a line, which shows that the install folder arrives as a single argument.
  EXPECT_EQ(test::read_file(argv_file), "/SILENT\n/NORESTART\n/SP-\n/DIR=" + install_.string() + "\n");
  // The new launcher starts with the install folder as its working folder.
  EXPECT_EQ(test::read_file(install_ / "TeskLauncher.started"), install_.string() + " --after-update\n");
  ASSERT_TRUE(test::wait_until(
      [&] {
        // The prefix ends in a hyphen, so it covers the script and the ready file but neither the
        // log nor the installer.
        for (const auto& entry : fs::directory_iterator(cache()))
          if (entry.path().filename().string().starts_with("installer-helper-")) return false;
        return true;
      },
      10s))
      << "the helper's script and ready file stay";

  // A second run finds the installer complete: no progress, no request.
  parent_.reset();
  // This parent ends by itself after a second, so the helper goes on without a kill.
  start_parent("1");
  rewire();
  const auto before_requests = host_.request_count("/installer");
  const auto before = update_events().size();
  EXPECT_TRUE(value_of(call("start_update")).is_null());
  EXPECT_EQ(run_to_end(before), (std::vector<std::string>{"verifying", "restarting"})) << last_event().dump();
  EXPECT_EQ(host_.request_count("/installer"), before_requests);
  // The second start adds a line to the same record. Only that line has a line break before the
  // folder's path, so the first start cannot satisfy the search.
  ASSERT_TRUE(test::wait_until(
      [&] {
        return test::read_file_if_any(install_ / "TeskLauncher.started").find("\n" + install_.string()) !=
               std::string::npos;
      },
      30s));
}

TEST_F(SelfUpdateTest, ABetaReleaseIsCheckedAgainAndItsInstallerComesFromTheBetaService) {
  const std::string installer = recording_installer(dir_ / "beta-argv");
  sign_in_microsoft();
  use_beta_channel();
  // The stable channel has nothing to offer, so the beta release is the one found.
  serve_stable(FakeResponse::text(204, ""));
  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, beta_manifest("2.0.9", installer).dump()));
  const std::string path = "/v1/beta/launcher/installers/sha256/" + core::sha256_hex(installer) + ".exe";
  beta_.serve(path, FakeResponse::text(200, installer));
  start_parent("1");
  rewire();
  ASSERT_EQ(value_of(call("check_update"))["channel"], "beta");

  EXPECT_TRUE(value_of(call("start_update")).is_null());
  EXPECT_EQ(run_to_end().back(), "restarting") << last_event().dump();
  // Once for check_update and once for start_update.
  EXPECT_EQ(beta_.count("/v1/beta/launcher/manifest"), 2U);  // checked again before the download
  EXPECT_EQ(beta_.count(path), 1U);
  for (const auto& request : beta_.recorded()) {
    if (request.path == path) {
      // The beta service is asked for the installer with the account's token.
      EXPECT_TRUE(request.header("Authorization").value_or("").starts_with("Bearer "));
    }
  }
  EXPECT_TRUE(
      fs::exists(data() / "update-cache" / "next" / "beta" / "2.0.9" / ("installer-" + core::sha256_hex(installer))));

  // A release that changed on the service since the check is not installed.
  json changed = beta_manifest("2.0.9", installer);
  // Only the size differs, while the version stays the same, so comparing versions alone would
  // miss the change.
  changed["size"] = 100;
  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, changed.dump()));
  const auto before = update_events().size();
  EXPECT_TRUE(value_of(call("start_update")).is_null());
  run_to_end(before);
  EXPECT_EQ(last_event(), (json{{"type", "failed"}, {"code", "update.checkFailed"}, {"detail", nullptr}}));
  // That helper is a process of its own and may still be at work; waiting for its launcher keeps
  // the temporary folder in place until it has installed.
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(install_ / "TeskLauncher.started"); }, 30s))
      << "the first run's helper";
}

TEST_F(SelfUpdateTest, ACancelDuringTheDownloadEndsTheRunAndTheSameUpdateCanStartAgain) {
  // A little over 2 MiB in pieces of 16 KiB makes 129 pieces, so at 50 ms each the download takes
  // over six seconds and the cancel arrives well before its end.
  const std::string installer = "#!/bin/sh\n" + std::string(2 * 1024 * 1024, '#');
  FakeResponse trickled = FakeResponse::text(200, installer);
  trickled.trickle_bytes = 16 * 1024;
  trickled.trickle_interval = 50ms;
  offer(installer, trickled);
  EXPECT_TRUE(value_of(call("start_update")).is_null());
  // The first event shows that the run is under way before it is cancelled.
  ASSERT_TRUE(test::wait_until([&] { return !update_events().empty(); }, 30s));
  EXPECT_TRUE(value_of(call("cancel_update")).is_null());
  const auto types = run_to_end();
  EXPECT_EQ(types.back(), "cancelled");
  EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::None);
  EXPECT_EQ(exits_, 0);
  // The update found earlier is kept, so start_update can be called again without another check.
  EXPECT_TRUE(core_->update->lock()->pending.has_value());
}

// Each case changes one part of the run: the installer's bytes, the running program's name or the
// helper. The name "teskLAUNCHER" gets as far as the helper, so letter case does not matter there,
// while "TeskLauncher (1)" is refused.
TEST_F(SelfUpdateTest, EveryFailureBeforeTheHandOverIsAFailedEvent) {
  const fs::path never_ready = dir_ / "never-ready.sh";
  const fs::path pid_file = dir_ / "never-ready.pid";
  // exec replaces the shell but keeps its process id, so the number written is that of the
  // sleeping process that has to be ended.
  test::write_file(never_ready, "#!/bin/sh\necho $$ >'" + pid_file.string() + "'\nexec sleep 30\n");
  ::chmod(never_ready.c_str(), 0755);

  const struct {
    std::string name;
    std::string installer;
    std::string executable;
    HelperOptions helper;
    json failed;
  } cases[] = {
      {"wrong magic",
       "MZ not for this system",
       "TeskLauncher",
       {},
       {{"type", "failed"}, {"code", "update.failed"}, {"detail", "Invalid installer executable"}}},
      {"not the installed launcher",
       "#!/bin/sh\n",
       "TeskLauncher (1)",
       {},
       {{"type", "failed"}, {"code", "update.notInstalled"}, {"detail", nullptr}}},
      {"a helper that exits at once",
       "#!/bin/sh\n",
       "teskLAUNCHER",
       {"/bin/false", 15000ms, 50ms},
       {{"type", "failed"}, {"code", "update.notWritable"}, {"detail", "Installer helper exited before it was ready"}}},
      {"a helper that never answers",
       "#!/bin/sh\n",
       "TeskLauncher",
       {never_ready, 1000ms, 50ms},
       {{"type", "failed"}, {"code", "update.notWritable"}, {"detail", "Installer helper did not start"}}},
  };
  for (const auto& c : cases) {
    executable_name_ = c.executable;
    helper_ = c.helper;
    // The new helper options reach the update only through this call.
    rewire();
    offer(c.installer);
    // The events of earlier cases stay in the list, so each run is judged from this count on.
    const auto before = update_events().size();
    EXPECT_TRUE(value_of(call("start_update")).is_null()) << c.name;
    run_to_end(before);
    EXPECT_EQ(last_event(), c.failed) << c.name;
    EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::Error) << c.name;
  }
  // No failure may close the launcher, as nothing would then start it again.
  EXPECT_EQ(exits_, 0);
  // The helper that never answered was ended (when it got as far as to say who it is).
  if (const std::string pid = test::read_file_if_any(pid_file); !pid.empty()) {
    EXPECT_FALSE(platform::process_start_time(std::stoi(pid)).has_value());
  }
  // A wrong installer stays where it was downloaded.
  EXPECT_TRUE(fs::exists(cache() / ("installer-" + core::sha256_hex("MZ not for this system"))));
}

}  // namespace
}  // namespace tesk::update
