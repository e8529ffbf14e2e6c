#pragma once
// The game's standard output and standard error, copied line by line into the
// launch log.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/core.h"
#include "core/guarded.h"
#include "game/launch/launch_event.h"
#include "game/launch/launch_state.h"
#include "game/launch/log_burst.h"
#include "platform/process.h"

namespace tesk::game {

enum class OutputStream { Stdout, Stderr };

// l-err for lines naming an error, a fatal condition or an exception; l-warn
// for warnings and for anything on standard error; l-info otherwise.
[[nodiscard]] LogClass classify_output_line(std::string_view line, bool from_stderr);

// Cuts a byte stream into lines at each line feed. The line feed is not part
// of the line; what follows the last one waits for more bytes.
class OutputLines {
 public:
  using LineFn = std::function<void(std::string_view)>;
  void feed(std::string_view bytes, const LineFn& on_line);
  // The end of the stream: a last line without a line feed, unless empty.
  void finish(const LineFn& on_line);

 private:
  std::string pending_;
};

// One raw output line as the log shows it after its prefix: decoded (UTF-8,
// else the ANSI code page, written into `decoded`), trailing carriage returns
// removed. Points into the raw line or into `decoded`.
[[nodiscard]] std::string_view output_line_text(std::string_view raw_line, std::string& decoded);
// "OUT " or "ERR ".
[[nodiscard]] std::string_view output_prefix(OutputStream stream);

// What one reader hands to the launch log: the bytes of its stream as they
// come, every line complete after a feed logged in one burst, so a line cut
// in two by the pipe is masked and logged whole.
class OutputLog {
 public:
  OutputLog(OutputStream stream, core::AppHandle& app, core::Guarded<LaunchState>& launch);
  void feed(std::string_view bytes);
  // The end of the stream: a last line without a line feed, unless empty.
  void finish();

 private:
  void collect(std::string_view raw_line);
  void hand_over();

  OutputStream stream_;
  core::AppHandle& app_;
  core::Guarded<LaunchState>& launch_;
  OutputLines lines_;
  LogBurst burst_;
  std::string decoded_;
};

// What the game printed and the log has not taken yet, in blocks of up to
// kBacklogBlockBytes (a larger push makes a block of its own): filled by the thread that empties the pipe, taken a
// block at a time by the one that writes the log, so that a burst stays small
// enough for the processor's caches however far the log falls behind.
inline constexpr std::size_t kMaxBacklogBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kBacklogBlockBytes = 64 * 1024;
class OutputBacklog {
 public:
  // Waits while kMaxBacklogBytes are already waiting.
  void push(std::string_view bytes);
  void close();
  // The oldest block into `into`, once there is one; what `into` held goes
  // back as a buffer for later blocks. False once closed and empty.
  [[nodiscard]] bool take(std::string& into);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> blocks_;
  std::vector<std::string> spare_;  // emptied buffers, a few kept for reuse
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

// The body of one output reader: empties the pipe until the end of the stream
// or a read error, appends every line to the launch log (the lines of one
// burst together), then closes the pipe.
void pipe_game_output(platform::ReadPipe pipe, OutputStream stream, core::AppHandle& app, core::Core& core);

}  // namespace tesk::game
