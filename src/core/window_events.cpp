/*
 * Decides what a close request does from the busy flags, supplies tray labels, waits for a window
 * to vanish and filters taskbar updates. The flags are read under their own lock and the cached
 * progress under the cache's mutex.
 */
#include "core/window_events.h"

#include <chrono>

namespace tesk::core {

// A move or update outranks a running game: with moving and running both set, the answer is
// Refuse.
CloseAction decide_close(const BusyFlags& flags) {
  if (flags.moving || flags.updating) return CloseAction::Refuse;
  if (flags.running) return CloseAction::CloseToTray;
  return CloseAction::Close;
}

CloseAction handle_close_request(Guarded<BusyFlags>& busy, std::atomic<bool>& exit_after_game) {
  auto flags = busy.lock();
  const auto action = decide_close(*flags);
  if (action == CloseAction::CloseToTray) exit_after_game.store(true);
  return action;
}

bool may_exit_without_code(Guarded<BusyFlags>& busy) {
  return !busy.with([](BusyFlags& flags) { return flags.running; });
}

TrayTexts tray_texts(std::string_view language) {
  if (language == "en_us") return {"Show launcher", "Quit launcher"};
  if (language == "ja_jp") return {"ランチャーを表示", "ランチャーを終了"};
  if (language == "zh_tw") return {"顯示啟動器", "結束啟動器"};
  return {"显示启动器", "退出启动器"};
}

bool wait_until_window_gone(const std::function<bool()>& window_exists, const WaitClock& clock) {
  using namespace std::chrono_literals;
  const auto deadline = clock.now() + 3s;
  // The window is asked before the deadline, so one already gone returns true without a sleep, and
  // one that vanishes during the last sleep still counts.
  while (window_exists()) {
    if (clock.now() >= deadline) return false;
    clock.sleep(20ms);
  }
  return true;
}

void TaskbarCache::update(TaskbarProgress wanted, std::optional<bool> focused,
                          const std::function<bool(const TaskbarProgress&)>& send) {
  using State = TaskbarProgress::State;
  // Runs before the comparison, so a focused Error with None cached sends nothing. Unknown focus
  // counts as unfocused.
  if (wanted.state == State::Error && focused.value_or(false)) wanted = TaskbarProgress{State::None, wanted.percent};
  const std::lock_guard lock(mutex_);
  // Normal 40 to Normal 41 is sent; Error 40 to Error 41 is not, and the cache keeps 40.
  if (wanted.state == last_.state && (wanted.state != State::Normal || wanted.percent == last_.percent)) return;
  if (send(wanted)) last_ = wanted;
}

bool TaskbarCache::error_shown() {
  const std::lock_guard lock(mutex_);
  return last_.state == TaskbarProgress::State::Error;
}

void TaskbarCache::reset() {
  const std::lock_guard lock(mutex_);
  last_.state = TaskbarProgress::State::None;
}

TaskbarProgress TaskbarCache::last() {
  const std::lock_guard lock(mutex_);
  return last_;
}

}  // namespace tesk::core
