// The game process monitor with the test game as the game: output into the
// log, running and exited, the crash files it writes, the last-game record,
// the window watcher's hand-over, and the two commands on the record.

#include "game/monitor/monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/launch/launch_log.h"
#include "game/launch/launch_state.h"
#include "game/monitor/monitor_commands.h"
#include "game/monitor/monitor_crash.h"
#include "support/command_fixture.h"
#include "support/game_folder.h"
#include "support/polling.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;

// The clock moves on by what each sleep asks for, while the sleep itself takes
// a fraction of that in real time (at least 1 ms): the monitor's 1.5 s and the
// watcher's minute go by fast.
core::WaitClock fast_clock(int slower = 0) {
  // Both functions hold the same counter through the shared pointer, so it outlives this call, and
  // time added by the sleep shows up in the next reading of the clock. It is atomic because sleeps
  // on different threads may add to it at once.
  auto offset = std::make_shared<std::atomic<std::int64_t>>(0);
  return {[offset] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(offset->load())); },
          [offset, slower](std::chrono::milliseconds wait) {
            offset->fetch_add(std::chrono::nanoseconds(wait).count());
            // The factor counts in thousandths: with 50, a wait of 60000 ms takes 60000 * 50 /
            // 1000 = 3000 ms. The division drops fractions, so 10 ms at 50 gives 0 and the 1 ms
            // floor takes over. Many short waits therefore cost more real time than the factor
            // suggests, and with the default 0 each wait costs 1 ms.
            std::this_thread::sleep_for(std::max<std::chrono::milliseconds>(1ms, wait * slower / 1000));
          }};
}

// A clock that never moves: the game never runs long enough for "running".
core::WaitClock frozen_clock() {
  // The sleep still gives up a real millisecond, so a loop that polls with this clock does not
  // spin.
  return {[] { return std::chrono::steady_clock::time_point(); },
          [](std::chrono::milliseconds) { std::this_thread::sleep_for(1ms); }};
}

// Window "main" and its hand-over, recorded.
class FakeHandOver final : public core::GameWindowHandOver {
 public:
  bool main_window_exists() override {
    const std::scoped_lock lock(mutex_);
    return window_;
  }
  bool leave_for_game(const std::function<bool()>& game_runs) override {
    const std::scoped_lock lock(mutex_);
    // The callback runs with the mutex held, so it must not call back into this object, as the
    // mutex is not recursive. When the game is already over, neither the window nor the count
    // changes and the caller gets false.
    if (!game_runs()) return false;
    window_ = false;
    ++left_;
    return true;
  }
  void bring_window_back() override {
    const std::scoped_lock lock(mutex_);
    // This also counts when the window never left, so a test can wait for the count to rise after
    // a game that no window was found for.
    window_ = true;
    ++brought_back_;
  }
  void exit_app() override {
    // The count is the only effect: the test process goes on and the window flag stays as it was.
    const std::scoped_lock lock(mutex_);
    ++exits_;
  }
  void set_window(bool exists) {
    const std::scoped_lock lock(mutex_);
    window_ = exists;
  }
  int left() const {
    const std::scoped_lock lock(mutex_);
    return left_;
  }
  int brought_back() const {
    const std::scoped_lock lock(mutex_);
    return brought_back_;
  }
  int exits() const {
    const std::scoped_lock lock(mutex_);
    return exits_;
  }

 private:
  // Mutable so that the const getters can lock too: the test thread polls the counts while the
  // monitor's threads change them.
  mutable std::mutex mutex_;
  bool window_ = false;
  int left_ = 0;
  int brought_back_ = 0;
  int exits_ = 0;
};

// The desktop as the watcher sees it: the game's window once its process id
// file exists, nothing before.
class GameWindowFromPidFile final : public platform::TopLevelWindows {
 public:
  explicit GameWindowFromPidFile(fs::path pid_file) : pid_file_(std::move(pid_file)) {}
  std::vector<platform::TopLevelWindow> list() override {
    const auto text = test::read_file_if_any(pid_file_);
    // An empty text stands for a file that is not there yet, and it must not reach std::stoi,
    // which throws when there is no number to read.
    if (text.empty()) return {};
    return {{std::stoi(text), true, false, false, 854, 480}};
  }

 private:
  fs::path pid_file_;
};

// The default desktop of the fixture: the watcher finds no game window here, so only a test that
// brings its own list sees the window leave.
class NoWindows final : public platform::TopLevelWindows {
 public:
  std::vector<platform::TopLevelWindow> list() override { return {}; }
};

// Runs real processes under the monitor and looks at what they leave in the event sink, the launch
// log and the stored session. A test sets clock_, server_ and root_ first, starts a game, then
// waits for its session. The threads of the monitor use members of this fixture, so every started
// game has to be counted in games_ for TearDown to wait for it.
class MonitorTest : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    register_monitor_commands(*dispatcher_);
    // Only the first root gets its game folder here; a test that points root_ elsewhere has to
    // create the folder itself.
    fs::create_directories(root_ / "game");
  }

  // Every monitor has handed the window back (its last step) before the
  // fixture that its threads use goes away.
  void TearDown() override {
    EXPECT_TRUE(test::wait_until([&] { return hand_over_.brought_back() + hand_over_.exits() == games_; }, 60s));
  }

  MonitorServices services() {
    MonitorServices services;
    // The clock is copied at this moment, so a test that wants another one must set clock_ before
    // it starts the game or calls this function.
    services.clock = clock_;
    // The monitor gets a plain pointer to a member, and the screenshot function below captures
    // this. Both are valid only while the fixture lives.
    services.hand_over = &hand_over_;
    services.top_level_windows = [] { return std::make_unique<NoWindows>(); };
    services.list_screenshots = [this](const fs::path& root, std::chrono::system_clock::time_point since) {
      const std::scoped_lock lock(shots_mutex_);
      shot_calls_.emplace_back(root, since);
      std::vector<content::shots::Shot> shots;
      // Fifteen shots are more than the twelve a session record keeps, so a test can see that the
      // list is cut and that its front stays the front.
      for (int i = 0; i < 15; ++i) shots.push_back({"/shots/" + std::to_string(i) + ".png", "x.png", 1000U - i, 1});
      return shots;
    };
    return services;
  }

  // Starts the game with a fresh log and returns at once.
  void start_game(const std::vector<std::string>& commands, const std::vector<std::string>& jvm_options = {},
                  std::optional<GameFolderLock> lock = std::nullopt, std::optional<MonitorServices> custom = {}) {
    start_program(test::test_game_java(), test::test_game_arguments(commands, jvm_options), std::move(lock),
                  std::move(custom));
  }

  void start_program(const fs::path& program, std::vector<std::string> arguments,
                     std::optional<GameFolderLock> lock = std::nullopt, std::optional<MonitorServices> custom = {}) {
    restart_launch_log(*core_->launch);
    // Taken before the start, because a short game may end before the start call returns. With one
    // event already in the sink from an earlier run this is 1, and wait_for_session waits for the
    // second event instead of taking the old one.
    ended_before_ = count_events(core::event_names::kSessionEnded);
    auto started =
        start_game_process(app_, core_, GameStart{root_, program, std::move(arguments), server_, std::move(lock)},
                           custom ? std::move(*custom) : services());
    // On failure this leaves only the helper, with games_ not raised, so TearDown does not wait
    // for a hand-over that no monitor will make.
    ASSERT_TRUE(started) << started.error().code;
    ++games_;
  }

  // Waits for the game's "session-ended" and answers the stored record.
  Session wait_for_session() {
    // A timeout marks the test as failed but does not stop it; the caller then gets whatever
    // session is stored, or an empty one.
    EXPECT_TRUE(test::wait_until([&] { return count_events(core::event_names::kSessionEnded) > ended_before_; }, 60s));
    // Reading right after the event relies on the record being stored before "session-ended" goes
    // out. The window hand-over comes later still, so tests poll for that separately.
    return core_->launch->with([](LaunchState& state) { return state.session.value_or(Session{}); });
  }

  Session run_game(const std::vector<std::string>& commands, const std::vector<std::string>& jvm_options = {}) {
    start_game(commands, jvm_options);
    return wait_for_session();
  }

  std::size_t count_events(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& event : app_.sink.events()) count += event.first == name ? 1 : 0;
    return count;
  }

  // "launch-event" types other than "log", "window-leaving" and "session-ended", in order.
  std::vector<std::string> page_events() const {
    // Launch events leave only their type here, so an exit code has to be checked on the raw
    // payload. Events under other names keep name and payload, as in "window-leaving:true".
    std::vector<std::string> seen;
    for (const auto& [name, payload] : app_.sink.events()) {
      if (name == core::event_names::kLaunch) {
        const auto type = json::parse(payload).at("type").get<std::string>();
        if (type != "log") seen.push_back(type);
      } else {
        seen.push_back(name + ":" + payload);
      }
    }
    return seen;
  }

  std::vector<LogLine> ring() const {
    // Copies the lines while the state is locked, so callers can go through them without holding
    // up threads that still write to the log.
    return core_->launch->with(
        [](LaunchState& state) { return std::vector<LogLine>(state.ring.begin(), state.ring.end()); });
  }

  // The ring's texts that begin with the prefix, in order.
  std::vector<std::string> ring_texts(std::string_view prefix) const {
    std::vector<std::string> texts;
    for (const auto& line : ring())
      if (line.text.starts_with(prefix)) texts.push_back(line.text);
    return texts;
  }

  bool running() {
    return core_->busy.with([](core::BusyFlags& flags) { return flags.running; });
  }

  // The space in the name ends up in the paths built from it, such as the class path argument and
  // the paths of crash reports, so they are tested with one.
  fs::path root_ = dir_ / "game root";
  // Copied into the game's start, so it has to be set before; the session record then names this
  // server.
  std::optional<std::string> server_;
  core::WaitClock clock_ = fast_clock();
  FakeHandOver hand_over_;
  // Successful starts only. Each one is answered by a single hand-over, either the window coming
  // back or the launcher exiting, and TearDown compares the two sides.
  int games_ = 0;
  std::size_t ended_before_ = 0;
  // Guards shot_calls_, which the monitor's call to list_screenshots fills while the test may be
  // reading it.
  std::mutex shots_mutex_;
  std::vector<std::pair<fs::path, std::chrono::system_clock::time_point>> shot_calls_;
};

TEST_F(MonitorTest, OutputLinesReachTheLogClassifiedAndMasked) {
  restart_launch_log(*core_->launch);
  register_launch_secret(*core_->launch, "s3cr3t-token");
  const std::vector<std::string> commands = {
      "out:[12:00:01] [Client thread/INFO]: Setting user: Steve",
      "out:[12:00:02] [Client thread/WARN]: Skipping bad option",
      "out:[12:00:03] [Render thread/ERROR]: Failed to load texture",
      "out:java.lang.IllegalStateException: from stdout",
      "out:session token=abc123; rest stays",
      "out:Authorization: Bearer eyJ.abc-def",
      "out:the secret s3cr3t-token inside",
      "out-latin1:caf\\u00e9",  // "é" as the single byte E9: not UTF-8
      "out:",
      "out:carriage return\\r\\r",
      "err:plain standard error",
      "err:[12:00:04] [main/FATAL]: fatal on stderr",
      "out-partial:last words without a line feed",
  };
  // restart_launch_log in start_game would drop the secret: start directly.
  ended_before_ = count_events(core::event_names::kSessionEnded);
  ASSERT_TRUE(start_game_process(
      app_, core_, GameStart{root_, test::test_game_java(), test::test_game_arguments(commands), {}, {}}, services()));
  // Counted by hand because start_program is bypassed. Without it TearDown would compare with 0
  // and could let the fixture go while the monitor still uses it.
  ++games_;
  const auto session = wait_for_session();

  // Each stream is compared on its own, so the test does not depend on how the two mix. The single
  // byte E9 arrives as the two bytes C3 A9, both trailing carriage returns are gone, the empty
  // line is kept as a bare prefix, and the last words arrive although no line feed ends them.
  EXPECT_EQ(ring_texts("OUT "), (std::vector<std::string>{
                                    "OUT [12:00:01] [Client thread/INFO]: Setting user: Steve",
                                    "OUT [12:00:02] [Client thread/WARN]: Skipping bad option",
                                    "OUT [12:00:03] [Render thread/ERROR]: Failed to load texture",
                                    "OUT java.lang.IllegalStateException: from stdout",
                                    "OUT session token=***; rest stays",
                                    "OUT Authorization: Bearer ***",
                                    "OUT the secret *** inside",
                                    "OUT caf\xc3\xa9",
                                    "OUT ",
                                    "OUT carriage return",
                                    "OUT last words without a line feed",
                                }));
  EXPECT_EQ(ring_texts("ERR "),
            (std::vector<std::string>{"ERR plain standard error", "ERR [12:00:04] [main/FATAL]: fatal on stderr"}));
  // Keyed by text, which works because the lines looked up are all different. Looking up a missing
  // text would quietly add a default class, but the comparisons above have already shown that the
  // lines are there.
  std::map<std::string, LogClass> classes;
  for (const auto& line : ring()) classes[line.text] = line.cls;
  // A level in the line decides its class on either stream. Without one, the exception on standard
  // output counts as an error and the plain line on standard error as a warning.
  EXPECT_EQ(classes["OUT [12:00:01] [Client thread/INFO]: Setting user: Steve"], LogClass::Info);
  EXPECT_EQ(classes["OUT [12:00:02] [Client thread/WARN]: Skipping bad option"], LogClass::Warn);
  EXPECT_EQ(classes["OUT [12:00:03] [Render thread/ERROR]: Failed to load texture"], LogClass::Error);
  EXPECT_EQ(classes["OUT java.lang.IllegalStateException: from stdout"], LogClass::Error);
  EXPECT_EQ(classes["ERR plain standard error"], LogClass::Warn);
  EXPECT_EQ(classes["ERR [12:00:04] [main/FATAL]: fatal on stderr"], LogClass::Error);

  // Started first, exited last: the readers' last lines come before the exit line.
  const auto lines = ring();
  EXPECT_EQ(lines.front(), (LogLine{LogClass::Info, "INFO Game process started"}));
  EXPECT_EQ(lines.back(), (LogLine{LogClass::Info, "INFO Game process exited with code 0"}));
  // The file and the page saw the masked text only.
  const auto file = test::read_file(launch_log_path());
  // Shows that the line did reach the file; the searches below would also succeed on an empty
  // file.
  EXPECT_NE(file.find("OUT session token=***; rest stays\n"), std::string::npos);
  for (const auto& text : {"abc123", "eyJ.abc-def", "s3cr3t-token"}) {
    EXPECT_EQ(file.find(text), std::string::npos) << text;
    for (const auto& event : app_.sink.events()) EXPECT_EQ(event.second.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(session.code, 0);
  EXPECT_EQ(session.crash, std::nullopt);
}

TEST_F(MonitorTest, RunningWhileTheGamePlaysThenExitedWithItsCode) {
  // Started the launcher's way: from the game folder's own runtime and jar,
  // with the game's arguments; the game reads its part from test-game.txt.
  test::lay_out_game_folder(root_);
  const auto go = root_ / "go";
  // The script keeps the game alive until the test writes the file, so everything checked before
  // that is seen while the game plays, however slow the machine is.
  test::write_test_game_script(root_, {"wait-for:go", "exit:3"});
  server_ = "play.example.net:25570";
  auto lock = lock_game_folder(root_);
  ASSERT_TRUE(lock);
  // The lower bound for the start time that the monitor later passes to the screenshot listing.
  const auto before_start = std::chrono::system_clock::now();
  start_program(root_ / "java" / "bin" / "java",
                {"-cp", (root_ / "minecraft" / "TeskClient_special.jar").string(), "net.minecraft.launchwrapper.Launch",
                 "--accessToken", "0", "--version", "1.8.9"},
                std::move(*lock));

  // The folder is free and the game counts as running while it plays.
  EXPECT_TRUE(lock_game_folder(root_));
  // The monitor has to set this flag by the time the start call returns: nothing has waited for
  // the game yet.
  EXPECT_TRUE(running());
  ASSERT_TRUE(test::wait_until(
      [&] {
        const auto events = page_events();
        return std::ranges::find(events, "running") != events.end();
      },
      30s));
  EXPECT_EQ(count_events(core::event_names::kSessionEnded), 0U);

  test::write_file(go, "");
  const auto session = wait_for_session();
  EXPECT_FALSE(running());
  // The whole sequence is compared, so an extra or repeated event fails too. The payload must
  // equal the serialized stored record, which ties what the page is told to what the launcher
  // keeps.
  EXPECT_EQ(page_events(),
            (std::vector<std::string>{"running", "exited", "session-ended:" + serialize_session(session)}));
  const auto events = app_.sink.events();
  const auto exited = std::ranges::find_if(events, [](const auto& event) {
    return event.first == core::event_names::kLaunch && event.second.find("\"exited\"") != std::string::npos;
  });
  // Has to stop the test here, since the next line dereferences the iterator.
  ASSERT_NE(exited, events.end());
  EXPECT_EQ(exited->second, R"({"type":"exited","code":3})");

  EXPECT_EQ(session.code, 3);
  EXPECT_EQ(session.server, "play.example.net:25570");
  EXPECT_EQ(session.shots.size(), 12U);
  EXPECT_EQ(session.shots.front().path, "/shots/0.png");
  {
    const std::scoped_lock lock_shots(shots_mutex_);
    ASSERT_EQ(shot_calls_.size(), 1U);
    EXPECT_EQ(shot_calls_[0].first, root_);
    EXPECT_LE(shot_calls_[0].second, std::chrono::system_clock::now());
    // The second of slack lets a start time cut to whole seconds pass: a start at 10.7 s kept as
    // 10 s lies 0.7 s before the time taken above.
    EXPECT_GE(shot_calls_[0].second, before_start - 1s);
  }
  // A non-zero code is a crash even without crash files.
  EXPECT_EQ(session.crash, (Crash{CrashCause::Unknown, std::nullopt, std::nullopt}));
  EXPECT_EQ(ring_texts("INFO Game process exited").back(), "INFO Game process exited with code 3");
  // The window comes back as the monitor's last step, after the session went out.
  EXPECT_TRUE(test::wait_until([&] { return hand_over_.brought_back() == 1; }, 10s));
}

TEST_F(MonitorTest, GameEndingBeforeOneAndAHalfSecondsNeverRuns) {
  // However long the process really takes, the measured play time stays 0 and never reaches the
  // 1.5 s, so the result does not depend on the speed of the machine.
  clock_ = frozen_clock();
  const auto session = run_game({"exit:0"});
  EXPECT_EQ(page_events(), (std::vector<std::string>{"exited", "session-ended:" + serialize_session(session)}));
  EXPECT_EQ(hand_over_.left(), 0);
}

TEST_F(MonitorTest, CrashesAreClassifiedFromTheFilesTheGameWrites) {
  struct Case {
    std::string name;
    std::vector<std::string> commands;
    std::vector<std::string> jvm_options;
    CrashCause cause;
    std::optional<std::string> detail;
    std::string report_in;  // the folder of the report, "" for none
    // Empty means that no report is expected, and report_in is then not looked at. With a kind
    // given, an empty report_in stands for the root itself, as in the case of the JVM crash log
    // there.
    std::string report_kind;
  };
  // The cases cover each source of evidence: a report file, a JVM log in either folder, and the
  // game's output alone. A report is enough even with exit code 0. In the last case the JVM gives
  // up on its heap option before the game's code runs, so "exit:0" is never reached.
  const std::vector<Case> cases = {
      {"out of memory in the crash report",
       {"crash-report:---- Minecraft Crash Report ----\\n\\njava.lang.OutOfMemoryError: Java heap space\\n\\tat x",
        "exit:3"},
       {},
       CrashCause::OutOfMemory,
       "java.lang.OutOfMemoryError: Java heap space",
       "game/crash-reports",
       "crash"},
      {"graphics driver in the JVM crash log of the root",
       {"hs-err:.:#\\n# A fatal error has been detected\\n#\\n#   C  [nvoglv64.dll+0xab12]\\n", "exit:1"},
       {},
       CrashCause::Graphics,
       "#   C  [nvoglv64.dll+0xab12]",
       "",
       "hs_err"},
      {"JVM crash log in the game folder when the root has none",
       {"hs-err:game:  C  [atio6axx.dll+0x42]", "exit:1"},
       {},
       CrashCause::Graphics,
       "C  [atio6axx.dll+0x42]",
       "game",
       "hs_err"},
      {"a crash report counts with exit code 0",
       {"crash-report:java.lang.NoClassDefFoundError: net/minecraft/Foo", "exit:0"},
       {},
       CrashCause::CorruptFiles,
       "java.lang.NoClassDefFoundError: net/minecraft/Foo",
       "game/crash-reports",
       "crash"},
      {"an exception on standard error, without its prefix",
       {"err:java.lang.IllegalStateException: broken state", "exit:1"},
       {},
       CrashCause::Unknown,
       "java.lang.IllegalStateException: broken state",
       "",
       ""},
      {"the real JVM refusing its heap size",
       {"exit:0"},
       {"-Xmx1000000000000G"},
       CrashCause::MemoryTooHigh,
       "Invalid maximum heap size: -Xmx1000000000000G",
       "",
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, "root 0", "root 1" and so on, keeps the crash files of one case
    // from being evidence in the next.
    root_ = dir_ / ("root " + std::to_string(n++));
    fs::create_directories(root_ / "game");
    const auto session = run_game(c.commands, c.jvm_options);
    ASSERT_TRUE(session.crash.has_value());
    EXPECT_EQ(session.crash->cause, c.cause);
    EXPECT_EQ(session.crash->detail, c.detail);
    if (c.report_kind.empty()) {
      EXPECT_EQ(session.crash->report, std::nullopt);
      continue;
    }
    ASSERT_TRUE(session.crash->report.has_value());
    const fs::path report(*session.crash->report);
    // Appending an empty path would add a trailing separator, and the result would no longer equal
    // parent_path(), so the root is taken as it is.
    const auto folder = c.report_in.empty() ? root_ : root_ / c.report_in;
    EXPECT_EQ(report.parent_path(), folder);
    EXPECT_TRUE(c.report_kind == "crash" ? is_crash_report(report.filename().string())
                                         : is_jvm_crash_log(report.filename().string()))
        << report;
    EXPECT_TRUE(fs::is_regular_file(report));
  }
}

TEST_F(MonitorTest, CrashFilesFromBeforeTheStartAreIgnored) {
  const auto old_report = root_ / "game" / "crash-reports" / "crash-2020-01-01_10.00.00-client.txt";
  test::write_file(old_report, "java.lang.OutOfMemoryError: Java heap space\n");
  test::write_file(root_ / "hs_err_pid1.log", "[nvoglv64.dll+0x1]\n");
  // The files were written just now and would count as part of the session, so their times are set
  // back an hour. If they still counted, the first run below would be a crash despite its exit
  // code 0, and the second would name a cause and a report.
  for (const auto& old : {old_report, root_ / "hs_err_pid1.log"})
    fs::last_write_time(old, fs::file_time_type::clock::now() - 1h);

  EXPECT_EQ(run_game({"exit:0"}).crash, std::nullopt);
  // Still the newest in its folder, and still no evidence for a crash.
  EXPECT_EQ(run_game({"exit:1"}).crash, (Crash{CrashCause::Unknown, std::nullopt, std::nullopt}));
}

TEST_F(MonitorTest, LastWordsBeforeExitAreAlwaysPartOfTheEvidence) {
  // The JVM prints this and dies at once; the monitor must not classify before
  // the line is in the log, even when the reader still has a backlog to copy.
  for (int round = 0; round < 50; ++round) {
    // Classifying too early is a matter of timing and may show only now and then, hence the many
    // rounds.
    SCOPED_TRACE(round);
    // The 1500 lines keep the reader busy when the process dies. The decisive line comes last
    // because the evidence takes only the end of the log; were it missing, the lines before it
    // would give no known cause.
    const auto session = run_game({"err-lines:1500:warming up the heap",
                                   "err:Error: Could not reserve enough space for 4194304KB object heap", "exit:1"});
    ASSERT_TRUE(session.crash.has_value());
    ASSERT_EQ(session.crash->cause, CrashCause::MemoryTooHigh);
    ASSERT_EQ(session.crash->detail, "Error: Could not reserve enough space for 4194304KB object heap");
  }
}

TEST_F(MonitorTest, WatcherHandsTheWindowToTheTrayAndTheEndBringsItBack) {
  // The watcher's minute takes 3 s of real time: long enough for a slow JVM to show up.
  clock_ = fast_clock(50);
  // The fake starts without a main window, so there would be nothing to hand over.
  hand_over_.set_window(true);
  const auto pid_file = root_ / "pid.txt";
  const auto go = root_ / "go";
  auto custom = services();
  // The window appears under the process id that the game itself writes, so the watcher has to
  // match it to the process it started. The list stays empty until the game is up.
  custom.top_level_windows = [pid_file] { return std::make_unique<GameWindowFromPidFile>(pid_file); };
  start_game({"pid:" + pid_file.string(), "wait-for:" + go.string(), "exit:0"}, {}, {}, std::move(custom));

  // The game is still waiting for its file here, so the window leaves during play and not because
  // the game ended.
  ASSERT_TRUE(test::wait_until([&] { return hand_over_.left() == 1; }, 30s));
  EXPECT_EQ(count_events(core::event_names::kWindowLeaving), 1U);
  EXPECT_EQ(ring_texts("INFO Game window appeared").size(), 1U);
  test::write_file(go, "");
  (void)wait_for_session();
  ASSERT_TRUE(test::wait_until([&] { return hand_over_.brought_back() == 1; }, 30s));
  EXPECT_EQ(hand_over_.exits(), 0);
  const auto events = page_events();
  EXPECT_EQ(std::ranges::count(events, "window-leaving:true"), 1);
  EXPECT_EQ(std::ranges::count(events, "window-leaving:false"), 0);
}

TEST_F(MonitorTest, QuitAfterGameEndsTheLauncherInsteadOfBringingItBack) {
  // Set before the game starts, so the monitor finds it whenever it looks. The last step is then
  // exit_app in place of bring_window_back, never both.
  core_->exitAfterGame = true;
  (void)run_game({"exit:0"});
  ASSERT_TRUE(test::wait_until([&] { return hand_over_.exits() == 1; }, 30s));
  EXPECT_EQ(hand_over_.brought_back(), 0);
}

TEST_F(MonitorTest, StartFailureReleasesTheLockAndChangesNothing) {
  auto lock = lock_game_folder(root_);
  ASSERT_TRUE(lock);
  // Called directly because start_program asserts success. No game folder was laid out, so the
  // program does not exist and the start itself fails; games_ stays 0 and TearDown has nothing to
  // wait for.
  auto started = start_game_process(
      app_, core_, GameStart{root_, root_ / "java" / "bin" / "java", {}, {}, std::move(*lock)}, services());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            core::error_io("launch.startFailed", std::make_error_code(std::errc::no_such_file_or_directory)));
  EXPECT_TRUE(lock_game_folder(root_));
  EXPECT_FALSE(running());
  // No event at all, which includes the "log" ones: the caller learns of the failure from the
  // returned error alone.
  EXPECT_TRUE(app_.sink.events().empty());
}

// ---- the commands on the last-game record ----

TEST_F(MonitorTest, OpenCrashReportOpensTheStoredReportUntilAcknowledged) {
  const auto set_session = [&](std::optional<Crash> crash) {
    // Replaces the stored session directly, without a game, so each state of the record can be
    // tried; only the crash differs between the calls.
    core_->launch->with([&](LaunchState& state) { state.session = Session{1, 2, 1, {}, {}, std::move(crash)}; });
  };
  const auto error_of = [&](const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error);
    return reply.body;
  };
  // No session, a session without a crash and a crash without a report all give the same answer,
  // so the page needs no separate handling for them.
  EXPECT_EQ(error_of(call("open_crash_report")), R"({"code":"shot.gone","detail":null})");
  set_session(std::nullopt);
  EXPECT_EQ(error_of(call("open_crash_report")), R"({"code":"shot.gone","detail":null})");
  set_session(Crash{CrashCause::Unknown, "x", std::nullopt});
  EXPECT_EQ(error_of(call("open_crash_report")), R"({"code":"shot.gone","detail":null})");

  // The path holds a space and a percent sign, which must become %20 and %25 in the file URL. Left
  // as it is, the percent sign would be read as the start of an escape.
  set_session(Crash{CrashCause::Graphics, "x", "/games/my game/crash-reports/crash-1%.txt"});
  EXPECT_EQ(value_of(call("open_crash_report")), nullptr);
  EXPECT_EQ(app_.opened, std::vector<std::string>{"file:///games/my%20game/crash-reports/crash-1%25.txt"});

  app_.open_failure = "no application knows the file";
  // The stored report is still there after the first opening, so a failure to open gives its own
  // code together with the reason.
  EXPECT_EQ(error_of(call("open_crash_report")), R"({"code":"open.failed","detail":"no application knows the file"})");

  EXPECT_EQ(value_of(call("ack_session")), nullptr);
  // Acknowledging drops the whole session and not just its crash, so the command is back to the
  // answer it gave at the start.
  EXPECT_FALSE(core_->launch->with([](LaunchState& state) { return state.session.has_value(); }));
  EXPECT_EQ(error_of(call("open_crash_report")), R"({"code":"shot.gone","detail":null})");
  EXPECT_EQ(value_of(call("ack_session")), nullptr);  // nothing to forget: still fine
}

}  // namespace
}  // namespace tesk::game
