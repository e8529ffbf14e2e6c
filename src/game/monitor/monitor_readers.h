#pragma once
// The two output readers of one game, and a bounded wait for their end: a game
// that dies prints its last words just before it goes, and the monitor needs
// them in the log before it looks for a crash there.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app_handle.h"
#include "core/core.h"
#include "platform/process.h"

namespace tesk::game {

class GameOutputReaders {
 public:
  // Starts a reader for standard output, then one for standard error.
  GameOutputReaders(platform::ReadPipe out, platform::ReadPipe err, core::AppHandle& app,
                    const std::shared_ptr<core::Core>& core);
  GameOutputReaders(GameOutputReaders&&) noexcept = default;
  GameOutputReaders& operator=(GameOutputReaders&&) noexcept = default;
  GameOutputReaders(const GameOutputReaders&) = delete;
  GameOutputReaders& operator=(const GameOutputReaders&) = delete;
  // Joins the readers that ended; one still reading (a process the game left
  // behind holds its pipe) goes on by itself and ends with the pipe.
  ~GameOutputReaders();

  // True once both streams have ended and every line is in the log; false
  // when the limit passed first.
  bool wait_for_end(std::chrono::milliseconds limit);

 private:
  struct Progress {
    std::mutex mutex;
    std::condition_variable ended;
    int reading = 0;
  };
  std::shared_ptr<Progress> progress_;
  std::vector<std::thread> threads_;
};

}  // namespace tesk::game
