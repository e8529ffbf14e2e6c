// The game window watcher on a clock of its own: when the launcher makes way
// for the game, and when it stays.

#include "game/monitor/monitor_window.h"

#include <gtest/gtest.h>

#include "core/events.h"
#include "game/launch/launch_state.h"
#include "support/command_fixture.h"

namespace tesk::game {
namespace {

using namespace std::chrono_literals;
using platform::TopLevelWindow;

// The process id the watcher is told to look for; kGame + 1 stands for a window of some other
// process.
constexpr int kGame = 4242;

// Answers a scripted list per call; the last one repeats.
class ScriptedWindows final : public platform::TopLevelWindows {
 public:
  // The count is kept by reference because the watcher is handed ownership of this object, while
  // the tests read the count after the watch has ended.
  ScriptedWindows(std::vector<std::vector<TopLevelWindow>> lists, int& calls)
      : lists_(std::move(lists)), calls_(calls) {}
  std::vector<TopLevelWindow> list() override {
    // The index is clamped to the last entry, so with three lists calls 0, 1, 2, 3 answer lists 0,
    // 1, 2, 2. At least one list is required, since size() - 1 would wrap around for none; a
    // desktop without windows is written as one empty list.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(calls_++), lists_.size() - 1);
    return lists_[at];
  }

 private:
  std::vector<std::vector<TopLevelWindow>> lists_;
  int& calls_;
};

class RecordingHandOver final : public core::GameWindowHandOver {
 public:
  bool main_window_exists() override { return window; }
  // The game is asked about at the moment of leaving, not earlier. A refusal changes neither the
  // window flag nor the count, which is how a test tells a refused hand-over from a completed one.
  bool leave_for_game(const std::function<bool()>& game_runs) override {
    if (!game_runs()) return false;
    window = false;
    ++left;
    return true;
  }
  void bring_window_back() override {}
  void exit_app() override {}

  bool window = true;
  int left = 0;
};

class WindowWatcherTest : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // The watcher gives up once this flag is clear, so each test starts with the game running.
    set_running(true);
  }

  void set_running(bool running) {
    core_->busy.with([&](core::BusyFlags& flags) { flags.running = running; });
  }

  // Runs the watcher on a clock that moves only by its sleeps.
  void watch(std::vector<std::vector<TopLevelWindow>> lists, core::GameWindowHandOver* hand_over) {
    // Time passes only when the watcher sleeps, so a watch of a whole minute finishes at once and
    // the recorded waits are exact.
    core::WaitClock clock{[this] { return std::chrono::steady_clock::time_point(now_); },
                          [this](std::chrono::milliseconds wait) {
                            sleeps_.push_back(wait);
                            now_ += wait;
                            // Called after the time has moved, so whatever a test changes here is
                            // already in place when the watcher wakes.
                            if (on_sleep_) on_sleep_(wait);
                          }};
    watch_game_window(app_, *core_,
                      WindowWatch{kGame, std::make_unique<ScriptedWindows>(std::move(lists), list_calls_), hand_over,
                                  std::move(clock)});
  }

  std::vector<std::string> leaving_events() const {
    std::vector<std::string> payloads;
    // Payloads stay in the order sent: "true" announces the leaving and a later "false" takes it
    // back.
    for (const auto& [name, payload] : app_.sink.events())
      if (name == core::event_names::kWindowLeaving) payloads.push_back(payload);
    return payloads;
  }

  std::vector<std::string> log_texts() const {
    return core_->launch->with([](LaunchState& state) {
      std::vector<std::string> texts;
      for (const auto& line : state.ring) texts.push_back(line.text);
      return texts;
    });
  }

  // Passes each check of is_game_window; the tests that need a rejected window change one of these
  // values.
  static TopLevelWindow game_window() { return {kGame, true, false, false, 854, 480}; }

  std::chrono::nanoseconds now_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void(std::chrono::milliseconds)> on_sleep_;
  int list_calls_ = 0;
  RecordingHandOver hand_over_;
};

TEST_F(WindowWatcherTest, GameWindowsAreVisibleLargeWindowsOfTheGameProcess) {
  struct Case {
    TopLevelWindow window;
    bool game;
  };
  // The rejected rows each spoil one property of the first. The size limit is inclusive and
  // applies to both sides: 120 by 120 passes, 119 on either side fails. An unknown size or an
  // unknown process counts as no match.
  const std::vector<Case> cases = {
      {{kGame, true, false, false, 854, 480}, true},
      {{kGame, true, false, false, 120, 120}, true},
      {{kGame, true, false, false, 119, 480}, false},
      {{kGame, true, false, false, 854, 119}, false},
      {{kGame, true, false, false, std::nullopt, std::nullopt}, false},
      {{kGame + 1, true, false, false, 854, 480}, false},
      {{std::nullopt, true, false, false, 854, 480}, false},
      {{kGame, false, false, false, 854, 480}, false},
      {{kGame, true, true, false, 854, 480}, false},
      {{kGame, true, false, true, 854, 480}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_game_window(c.window, kGame), c.game);
}

TEST_F(WindowWatcherTest, WindowFoundThenTheLauncherLeavesForTheTray) {
  const TopLevelWindow other_process{kGame + 1, true, false, false, 854, 480};
  const TopLevelWindow splash{kGame, true, false, false, 100, 100};
  // The game window is in the third list, so two waits of 200 ms come first, then 800 ms and 320
  // ms once it is found. The clock stands at 0.4 s on finding it, so the logged 1.9 s includes 1.5
  // s on top of the time watched.
  watch({{other_process}, {splash}, {other_process, game_window()}}, &hand_over_);

  EXPECT_EQ(log_texts(), std::vector<std::string>{"INFO Game window appeared 1.9 s after the game started"});
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{200ms, 200ms, 800ms, 320ms}));
  EXPECT_EQ(leaving_events(), std::vector<std::string>{"true"});
  EXPECT_EQ(hand_over_.left, 1);
}

TEST_F(WindowWatcherTest, WithoutAWindowForAMinuteTheLauncherLeavesAllTheSame) {
  watch({{}}, &hand_over_);
  // 300 looks at 200 ms apart make up the 60 seconds.
  EXPECT_EQ(list_calls_, 300);
  EXPECT_TRUE(log_texts().empty());
  EXPECT_EQ(sleeps_.back(), 320ms);
  EXPECT_EQ(leaving_events(), std::vector<std::string>{"true"});
  EXPECT_EQ(hand_over_.left, 1);
}

TEST_F(WindowWatcherTest, GameEndingDuringThePauseKeepsTheWindow) {
  on_sleep_ = [this](std::chrono::milliseconds wait) {
    // Only the final wait is 320 ms, so the game is still running through the waits before it and
    // ends just ahead of the hand-over, whose question about the game then gets a no.
    if (wait == 320ms) set_running(false);
  };
  watch({{game_window()}}, &hand_over_);
  EXPECT_EQ(leaving_events(), (std::vector<std::string>{"true", "false"}));
  EXPECT_EQ(hand_over_.left, 0);
  EXPECT_TRUE(hand_over_.window);
}

TEST_F(WindowWatcherTest, NothingHappensWhenTheGameOrTheWindowIsGone) {
  // The game ended while the watcher slept: it stops before looking again.
  on_sleep_ = [this](std::chrono::milliseconds) { set_running(false); };
  watch({{}}, &hand_over_);
  EXPECT_EQ(list_calls_, 1);
  EXPECT_TRUE(leaving_events().empty());

  // The launcher was closed to the tray before the game window showed.
  set_running(true);
  // The callback from the first part would clear the running flag again at the next sleep and hide
  // the reason under test, the absent launcher window.
  on_sleep_ = nullptr;
  hand_over_.window = false;
  watch({{game_window()}}, &hand_over_);
  // A host without a launcher window.
  watch({{game_window()}}, nullptr);
  // The event sink and the hand-over are shared by the three watches above, so these checks cover
  // them all.
  EXPECT_TRUE(leaving_events().empty());
  EXPECT_EQ(hand_over_.left, 0);
}

}  // namespace
}  // namespace tesk::game
