#pragma once
// The carrier's event loop: the one thread that calls the dispatcher, as the
// window's main loop does in the launcher. Connection threads post calls to
// it; each reply may come from any thread.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/dispatcher.h"

namespace tesk::carrier {

class CommandLoop {
 public:
  explicit CommandLoop(core::Dispatcher& dispatcher);
  ~CommandLoop();
  CommandLoop(const CommandLoop&) = delete;
  CommandLoop& operator=(const CommandLoop&) = delete;

  // Queues the call; the reply is answered exactly once, also when the loop
  // stops before the call's turn came.
  void post(core::Call call, core::ReplyFn reply);
  // Answers what is still queued with a stopping text and joins the thread.
  void stop();

 private:
  void run();

  core::Dispatcher& dispatcher_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<core::Call, core::ReplyFn>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tesk::carrier
