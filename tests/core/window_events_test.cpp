/*
 * Checks the window's close decisions, the tray's wording, the wait for a window to go away and
 * the cache in front of the taskbar, all without a real window. The close rules run as a table
 * through both the plain decision and the handler that can also arm the quit-after-game request.
 * The wait runs on a fake clock moved forward by its own sleeps, so three seconds pass at once.
 * The cache tests look at what gets through a send callback that can be told to refuse.
 */
#include "core/window_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tesk::core {
namespace {

using namespace std::chrono_literals;
using State = TaskbarProgress::State;

TEST(WindowCloseTest, DecisionsPerBusyFlag) {
  struct Case {
    const char* name;
    BusyFlags flags;
    CloseAction action;
    bool exit_after_game;
    bool may_exit;
  };
  const Case cases[] = {
      {"idle", {}, CloseAction::Close, false, true},
      {"launching only", {.launching = true}, CloseAction::Close, false, true},
      {"repairing", {.repairing = true}, CloseAction::Close, false, true},
      {"signing in", {.signingIn = true}, CloseAction::Close, false, true},
      {"running", {.running = true}, CloseAction::CloseToTray, true, false},
      {"running and launching", {.launching = true, .running = true}, CloseAction::CloseToTray, true, false},
      {"moving", {.moving = true}, CloseAction::Refuse, false, true},
      {"updating", {.updating = true}, CloseAction::Refuse, false, true},
      // A refused close must not arm the quit-after-game request.
      {"running while moving", {.running = true, .moving = true}, CloseAction::Refuse, false, false},
      {"running while updating", {.running = true, .updating = true}, CloseAction::Refuse, false, false},
  };
  for (const auto& c : cases) {
    // Flags and exit request are built anew for every row, so a request armed by one row cannot
    // carry over into the next.
    Guarded<BusyFlags> busy(LockRank::Busy, c.flags);
    std::atomic<bool> exit_after_game{false};
    EXPECT_EQ(decide_close(c.flags), c.action) << c.name;
    EXPECT_EQ(handle_close_request(busy, exit_after_game), c.action) << c.name;
    EXPECT_EQ(exit_after_game.load(), c.exit_after_game) << c.name;
    // Running alone decides this, not the close action: moving is refused yet may exit, while
    // running and moving together may not.
    EXPECT_EQ(may_exit_without_code(busy), c.may_exit) << c.name;
    EXPECT_EQ(busy.with([](BusyFlags& flags) { return flags; }), c.flags) << c.name << ": flags untouched";
  }
}

TEST(TrayTextsTest, PerLanguage) {
  struct Case {
    const char* language;
    TrayTexts texts;
  };
  const Case cases[] = {
      {"en_us", {"Show launcher", "Quit launcher"}},
      {"ja_jp", {"ランチャーを表示", "ランチャーを終了"}},
      {"zh_tw", {"顯示啟動器", "結束啟動器"}},
      {"zh_cn", {"显示启动器", "退出启动器"}},
      {"", {"显示启动器", "退出启动器"}},
      {"EN_US", {"显示启动器", "退出启动器"}},
      {"de_de", {"显示启动器", "退出启动器"}},
  };
  // Codes are matched exactly, case included: "EN_US", the empty code and "de_de" all fall back to
  // the Simplified Chinese texts.
  for (const auto& c : cases) EXPECT_EQ(tray_texts(c.language), c.texts) << c.language;
}

// A clock that only moves when the code under test sleeps.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> sleeps;
  // Both callbacks capture this object's address, so it must outlive the returned clock and must
  // not be moved meanwhile.
  WaitClock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds ms) {
              sleeps.push_back(ms);
              now += ms;
            }};
  }
};

TEST(BringBackWaitTest, PollsEvery20msUntilGone) {
  FakeClock fake;
  int checks = 0;
  // The predicate is true while the window is still there. Checks 1 to 3 say so and check 4 ends
  // the wait, which gives three sleeps: the first check comes before any sleep.
  EXPECT_TRUE(wait_until_window_gone([&] { return ++checks < 4; }, fake.clock()));
  EXPECT_EQ(fake.sleeps, (std::vector<std::chrono::milliseconds>(3, 20ms)));
}

TEST(BringBackWaitTest, GivesUpAfterThreeSeconds) {
  FakeClock fake;
  EXPECT_FALSE(wait_until_window_gone([] { return true; }, fake.clock()));
  // 3000 ms in steps of 20 ms makes 150 sleeps.
  EXPECT_EQ(fake.sleeps.size(), 150u);
  EXPECT_EQ(fake.now.time_since_epoch(), 3s);
}

// Records what reaches the taskbar; refuses while failing is set.
struct RecordingTaskbar {
  std::vector<TaskbarProgress> sent;
  bool failing = false;
  bool operator()(const TaskbarProgress& progress) {
    // A refused value is not recorded, so sent lists accepted values only.
    if (failing) return false;
    sent.push_back(progress);
    return true;
  }
};

TEST(TaskbarCacheTest, RepeatsAreSuppressed) {
  TaskbarCache cache;
  RecordingTaskbar taskbar;
  const auto send = [&](const TaskbarProgress& p) { return taskbar(p); };
  cache.update({State::Normal, 40}, false, send);
  cache.update({State::Normal, 40}, false, send);
  cache.update({State::Normal, 41}, false, send);
  cache.update({State::Indeterminate, 41}, false, send);
  cache.update({State::Indeterminate, 7}, false, send);  // no value shown: same state
  cache.update({State::None, 0}, false, send);
  cache.update({State::None, 3}, false, send);
  // Seven updates leave four sends. A changed value counts for Normal (40 to 41), but for
  // Indeterminate and None only a change of state does.
  EXPECT_EQ(taskbar.sent, (std::vector<TaskbarProgress>{
                              {State::Normal, 40}, {State::Normal, 41}, {State::Indeterminate, 41}, {State::None, 0}}));
}

TEST(TaskbarCacheTest, AFailedSendIsTriedAgain) {
  TaskbarCache cache;
  RecordingTaskbar taskbar;
  const auto send = [&](const TaskbarProgress& p) { return taskbar(p); };
  taskbar.failing = true;
  cache.update({State::Normal, 40}, false, send);
  // The cache still holds its initial value after the refusal. Had it stored 40, the retry below
  // would be suppressed as a repeat.
  EXPECT_EQ(cache.last(), TaskbarProgress{});
  taskbar.failing = false;
  cache.update({State::Normal, 40}, false, send);
  EXPECT_EQ(taskbar.sent, (std::vector<TaskbarProgress>{{State::Normal, 40}}));
}

TEST(TaskbarCacheTest, ErrorIsHiddenWhileFocusedAndClearedOnFocus) {
  TaskbarCache cache;
  RecordingTaskbar taskbar;
  const auto send = [&](const TaskbarProgress& p) { return taskbar(p); };
  // Focused: shown as none, which the cache already holds, so nothing goes out.
  cache.update({State::Error, 0}, true, send);
  EXPECT_TRUE(taskbar.sent.empty());
  EXPECT_FALSE(cache.error_shown());

  cache.update({State::Normal, 50}, true, send);
  cache.update({State::Error, 50}, true, send);  // focused: becomes none
  // Must stop the test on a mismatch, since the next line indexes the second entry.
  ASSERT_EQ(taskbar.sent.size(), 2u);
  EXPECT_EQ(taskbar.sent[1].state, State::None);

  // In the background, or when the focus cannot be asked, the error shows.
  cache.update({State::Error, 50}, false, send);
  EXPECT_TRUE(cache.error_shown());
  cache.update({State::Error, 50}, std::nullopt, send);
  // The third entry is the background error. The update with unknown focus resolves to the same
  // error and is suppressed as a repeat.
  EXPECT_EQ(taskbar.sent.size(), 3u);

  // What the window does when it gains the focus.
  if (cache.error_shown()) cache.update({State::None, 0}, true, send);
  EXPECT_EQ(taskbar.sent.back().state, State::None);
  EXPECT_FALSE(cache.error_shown());
}

TEST(TaskbarCacheTest, ResetLetsTheSameProgressReachARebuiltWindow) {
  TaskbarCache cache;
  RecordingTaskbar taskbar;
  const auto send = [&](const TaskbarProgress& p) { return taskbar(p); };
  cache.update({State::Normal, 40}, false, send);
  cache.reset();
  // Reset turns the state to None but keeps the value 40. The state now differs from Normal, so
  // the same progress goes out a second time.
  EXPECT_EQ(cache.last(), (TaskbarProgress{State::None, 40}));
  cache.update({State::Normal, 40}, false, send);
  EXPECT_EQ(taskbar.sent.size(), 2u);
}

}  // namespace
}  // namespace tesk::core
