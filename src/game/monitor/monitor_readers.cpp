/*
 * Runs one thread for each of the game's two output streams and counts those still reading. The
 * count, its mutex and its condition variable are shared with the threads, so a detached reader
 * can still report its end after the owner is gone.
 */
#include "game/monitor/monitor_readers.h"

#include "game/monitor/monitor_output.h"
#include "game/spawn_thread.h"

namespace tesk::game {

GameOutputReaders::GameOutputReaders(platform::ReadPipe out, platform::ReadPipe err, core::AppHandle& app,
                                     const std::shared_ptr<core::Core>& core)
    : progress_(std::make_shared<Progress>()) {
  // Set before a thread starts, as one that ends at once already counts it down.
  progress_->reading = 2;
  const auto start = [&](platform::ReadPipe pipe, OutputStream stream) {
    threads_.push_back(spawn_thread([pipe = std::move(pipe), stream, &app, core, progress = progress_]() mutable {
      pipe_game_output(std::move(pipe), stream, app, *core);
      const std::lock_guard lock(progress->mutex);
      --progress->reading;
      progress->ended.notify_all();
    }));
  };
  start(std::move(out), OutputStream::Stdout);
  start(std::move(err), OutputStream::Stderr);
}

GameOutputReaders::~GameOutputReaders() {
  if (!progress_) return;  // moved from
  // A zero limit just asks for the present state, so destruction never waits for an open pipe.
  const bool all_ended = wait_for_end(std::chrono::milliseconds(0));
  for (auto& thread : threads_) {
    if (!thread.joinable()) continue;
    if (all_ended) {
      thread.join();
    } else {
      thread.detach();
    }
  }
}

bool GameOutputReaders::wait_for_end(std::chrono::milliseconds limit) {
  std::unique_lock lock(progress_->mutex);
  return progress_->ended.wait_for(lock, limit, [&] { return progress_->reading == 0; });
}

}  // namespace tesk::game
